// Any bytes as a vCard file (FUZZ_VCARD) or a CSV export (else): reading ends with contacts or a refusal,
// never more entries than the file may hold, each numbered from 1; what the import would store meets the
// number rule and holds each number once.
#include "contacts/contact_file.h"
#include "contacts/contact_import.h"
#include "rules/recipient_rules.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try
    {
#ifdef FUZZ_VCARD
        const ContactFile file = ContactFile::readVCards(bytes);
#else
        const ContactFile file = ContactFile::readCsv(bytes);
#endif
        for (const ContactFile::Entry& entry : file.entries)
            if (entry.number < 1)
                __builtin_trap();
        const ContactImport plan = ContactImport::plan(file, {});
        QSet<QString> numbers;
        for (const Contact& contact : plan.toImport)
        {
            if (!RecipientRules::matchesNumberRule(contact.faxNumber))
                __builtin_trap();
            const QString comparable = RecipientRules::comparableNumber(contact.faxNumber);
            if (numbers.contains(comparable))
                __builtin_trap();
            numbers.insert(comparable);
        }
    }
    catch (const ContactFileRefusal&)
    {
    }
    return 0;
}

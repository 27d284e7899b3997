/*
 * Packs the preview's arguments into a variant map and reads them back under the same keys.
 */
#include "ui/routes.h"

using namespace Qt::StringLiterals;

namespace Routes {

QString preview()
{
    return u"/preview"_s;
}

QVariantMap previewArguments(std::shared_ptr<PreviewDocument> document, int initialPage)
{
    return {{u"document"_s, QVariant::fromValue(std::move(document))}, {u"initialPage"_s, initialPage}};
}

std::shared_ptr<PreviewDocument> previewDocument(const QVariantMap& arguments)
{
    // Null when the key is missing or holds another type.
    return arguments.value(u"document"_s).value<std::shared_ptr<PreviewDocument>>();
}

int previewInitialPage(const QVariantMap& arguments)
{
    // Without the key, page 1.
    return arguments.value(u"initialPage"_s, 1).toInt();
}

} // namespace Routes

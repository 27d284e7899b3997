#pragma once

#include <QString>
#include <QStringBuilder>

// The texts that tell the user a file could not be read or written, the same wherever it happens.
namespace FileTexts {

// "Die Datei {path} kann nicht gelesen werden: {reason}"
inline QString unreadable(const QString& path, const QString& reason)
{
    return u"Die Datei " % path % u" kann nicht gelesen werden: " % reason;
}

// "Die Datei {path} kann nicht geschrieben werden: {reason}"
inline QString unwritable(const QString& path, const QString& reason)
{
    return u"Die Datei " % path % u" kann nicht geschrieben werden: " % reason;
}

} // namespace FileTexts

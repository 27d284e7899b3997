/*
 * Builds the German failure texts which the Windows and Unix implementations of StoreFile put into
 * their Exceptions, each naming the file and its path, with the system's reason in brackets where
 * there is one.
 */
#include "platform/store_file.h"

#include <QStringBuilder>

QString StoreFile::notRegularText(const QString& what, const QString& path)
{
    return what % u' ' % path % u" ist keine gewöhnliche Datei und wird nicht verwendet.";
}

QString StoreFile::unreadableText(const QString& what, const QString& path, const QString& reason)
{
    return what % u' ' % path % u" kann nicht gelesen werden (" % reason % u").";
}

QString StoreFile::unwritableText(const QString& what, const QString& path, const QString& reason)
{
    return what % u' ' % path % u" kann nicht geschrieben werden (" % reason % u").";
}

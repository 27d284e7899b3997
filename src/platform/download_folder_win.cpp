/*
 * Hands both questions to PrivateFolder, with the path as a wide string with backslashes; error
 * code 0 means success and becomes an empty text.
 */
#include "platform/download_folder.h"
#include "platform/win/private_folder.h"

#include <QDir>

QString DownloadFolder::makePrivate(const QString& path)
{
    const unsigned long error = PrivateFolder::create(QDir::toNativeSeparators(path).toStdWString());
    return error == 0 ? QString() : u"Windows error " % QString::number(error);
}

bool DownloadFolder::isOwn(const QString& path)
{
    return PrivateFolder::isOwnFolder(QDir::toNativeSeparators(path).toStdWString());
}

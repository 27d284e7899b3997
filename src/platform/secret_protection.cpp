/*
 * Recognises a protected text by the shared prefix alone, whatever form is named after it.
 */
#include "platform/secret_protection.h"

bool SecretProtection::isProtected(const QString& stored)
{
    return stored.startsWith(QStringView(secretTagPrefix));
}

#pragma once

#include "providers/api_account.h"

#include <QString>

#include <optional>

class Config;

// The validation text of an account key as entered, absent when it may be checked with the service:
// "Ein Konto mit diesen Schlüssel existiert bereits" when another account has it, else "Muss 32 Zeichen
// lang sein" unless it has exactly 32 characters.
std::optional<QString> validateApiKeyEntry(const Config& config, const QString& key, const ApiAccountPtr& ignore = {});

// The text for a key that the service names as an account already configured.
QString accountNameTakenText(const QString& name);

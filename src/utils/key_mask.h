#pragma once

#include <QString>

// The only form in which an account key is ever shown or traced: bullets for all but the last four
// characters, and only bullets for keys shorter than twelve characters. An empty key stays empty.
QString maskApiKey(const QString& apiKey);

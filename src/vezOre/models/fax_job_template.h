#pragma once

#include "vezOre/models/json_reading.h"

#include <QByteArray>

// One document of a job to be created, its bytes in Base64.
class FaxJobTemplate
{
public:
    QString contentType;
    QString content;

    static FaxJobTemplate fromPDF(const QByteArray& bytes);
    // Stores the Base64 form (standard alphabet, padded, no line breaks) of the bytes as `content`.
    void setEncodedContent(const QByteArray& bytes);

    // "contentType", then "content".
    VezOreJson::Json toJson() const;
};

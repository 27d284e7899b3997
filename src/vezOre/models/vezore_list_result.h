#pragma once

#include "vezOre/models/json_reading.h"

#include <QList>

// One page of a list: its elements in the order of the answer, and how many the service holds in all.
template <typename T>
class VezOreListResult
{
public:
    QList<T> data;
    qint64 total = 0;

    // "data" must be an array of objects, each read by T::fromJson; "total" an integer.
    static VezOreListResult fromJson(const VezOreJson::Json& json)
    {
        VezOreListResult result;
        const auto& elements = VezOreJson::arrayOfObjects(json, "data");
        result.data.reserve(static_cast<qsizetype>(elements.size()));
        for (const auto& element : elements)
            result.data.append(T::fromJson(element));
        result.total = VezOreJson::integer(json, "total");
        return result;
    }
};

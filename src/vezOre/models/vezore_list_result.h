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

    // "data" must be an array of objects, each read by T::fromJson; "total" an integer. The JSON type is a
    // parameter only so that this header needs no more than the declarations of json_fwd.hpp; the code that
    // reads a list includes <nlohmann/json.hpp>.
    template <typename Json = VezOreJson::Json>
    static VezOreListResult fromJson(const Json& json)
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

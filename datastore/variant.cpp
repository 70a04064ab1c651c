/*
 * Converts a field value to text, an integer or a double by switching on which alternative it
 * holds. Null reads as "" or 0, and a true boolean reads as -1 in both numeric forms. A text is
 * parsed, with ParseInt tried before ParseFloat so that a whole-number text keeps full integer
 * precision. A double bound for AsInt is range-checked and rounded with nearbyint, which is half
 * to even under the default rounding mode.
 */
#include "datastore/variant.h"

#include <cmath>

#include "common/ucommon.h"
#include "common/verror.h"

std::string Variant::AsText() const {
    switch (GetType()) {
        case Type::Null: return "";
        case Type::Bool: return std::get<bool>(v_) ? "True" : "False";
        case Type::Int: return std::to_string(std::get<long long>(v_));
        case Type::Double: return FloatToStr(std::get<double>(v_));
        case Type::Text: return std::get<std::string>(v_);
    }
    return "";
}

long long Variant::AsInt() const {
    switch (GetType()) {
        case Type::Null: return 0;
        case Type::Bool: return std::get<bool>(v_) ? -1 : 0;
        case Type::Int: return std::get<long long>(v_);
        case Type::Double: {
            double d = std::get<double>(v_);
            // 9.2e18 stays just under the long long maximum (about 9.22e18), so the cast cannot
            // overflow, and NaN and the infinities are refused as well. Rounding: 2.5 gives 2 and
            // 3.5 gives 4.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) throw ConvertError("数値が整数の範囲を超えています。");
            return static_cast<long long>(std::nearbyint(d));
        }
        case Type::Text: {
            const std::string& s = std::get<std::string>(v_);
            if (auto i = ParseInt(s)) return *i;
            // A decimal text such as "2.5" goes through the double path, so it is range-checked
            // and rounded like a double and gives 2.
            if (auto d = ParseFloat(s)) return Variant(*d).AsInt();
            throw ConvertError("'" + s + "' は整数に変換できません。");
        }
    }
    return 0;
}

double Variant::AsDouble() const {
    switch (GetType()) {
        case Type::Null: return 0;
        case Type::Bool: return std::get<bool>(v_) ? -1 : 0;
        case Type::Int: return static_cast<double>(std::get<long long>(v_));
        case Type::Double: return std::get<double>(v_);
        case Type::Text: {
            const std::string& s = std::get<std::string>(v_);
            if (auto d = ParseFloat(s)) return *d;
            throw ConvertError("'" + s + "' は数値に変換できません。");
        }
    }
    return 0;
}

// The texts of the object serializer: its error messages and the fixed schema text.
#pragma once

namespace arbel::rttimsg {

// The unit names that the serializer's consistency checks report.
inline constexpr const char* RTTIAccessUnit = "RTTIAccess";
inline constexpr const char* ObjectTextUnit = "ObjectText";

inline constexpr const char* AbstractError = "Abstract error";
inline constexpr const char* SerializerNotCreatable = "Cannot create an instance of %s";

// A property's text that does not convert: the declared name, the object's class, the cause.
inline constexpr const char* PropertyNotRead = "Cannot read property %s of %s: %s";
// A short string longer than reading takes back: the name, the class, its length, the limit.
inline constexpr const char* ShortStringTooLong =
    "Cannot write property %s of %s: its %d bytes pass the %d of a short string";

// What reading Schema gives.
inline constexpr const char* NotSupportedSchema = "<Not Supported/>";

}  // namespace arbel::rttimsg

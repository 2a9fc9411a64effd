// The texts of the object serializer: its error messages and the fixed schema text.
#pragma once

namespace arbel::rttimsg {

// The unit name that the serializer's consistency checks report.
inline constexpr const char* RTTIAccessUnit = "RTTIAccess";

inline constexpr const char* AbstractError = "Abstract error";
inline constexpr const char* SerializerNotCreatable = "Cannot create an instance of %s";

// What reading Schema gives.
inline constexpr const char* NotSupportedSchema = "<Not Supported/>";

}  // namespace arbel::rttimsg

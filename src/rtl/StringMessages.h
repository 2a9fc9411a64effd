// The message texts of the exceptions raised by the string, code page, format, conversion and
// colour units of the platform layer. Each text lives here once; the units fill the "%s" and
// "%d" places with Format.
#pragma once

namespace arbel::strmsg {

constexpr char UnsupportedCodePage[] = "Code page %d is not supported (use 65001 or 1252)";

constexpr char FormatUnknownDirective[] =
    "Format \"%s\" is invalid: unknown directive at offset %d";
constexpr char FormatMissingArgument[] = "Format \"%s\" has no argument for its directive %d";
constexpr char FormatArgumentMismatch[] =
    "Format \"%s\": argument %d does not suit its directive \"%s\"";

constexpr char InvalidDateTime[] =
    "Invalid date-time value (%s): it lies outside the years 1 to 9999";

}  // namespace arbel::strmsg

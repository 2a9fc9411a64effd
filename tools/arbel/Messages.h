// Every text the arbel tool prints about a failure, in one place. "%s" and "%d" stand for the
// arguments the message names; the platform's Format fills them in.
#pragma once

#include <string_view>

namespace arbel::tool::messages {

// Holds the texts as compile-time views that callers pass to Format or write straight to the error
// stream. The reporting code puts Prefix before a message and a line break after it, so the texts
// carry neither. Callers list their arguments in the order of the placeholders, so moving a
// placeholder means changing the calls that use the text. Where an exception takes a text
// unformatted, it is first copied into a std::string, as Dispatch does with EmptyFileName.
inline constexpr std::string_view Prefix = "arbel: ";
inline constexpr std::string_view TryHelp = "Try 'arbel --help' for more information.";
// The hint after a usage error when LookUpCommand knows the word after FILE; otherwise ReportUsage
// prints TryHelp.
inline constexpr std::string_view TryCommandHelp =
    "Try 'arbel FILE %s --help' for more information.";

inline constexpr std::string_view MissingFile = "missing FILE and COMMAND";
inline constexpr std::string_view MissingCommand = "missing COMMAND after FILE";
inline constexpr std::string_view EmptyFileName = "FILE must not be empty";
inline constexpr std::string_view CommandFailed = "%s '%s' failed:";
// Arguments: command, key, file. WhatFailed gives the root "\" as the key when a command that
// takes arguments got none. The colon leads to the library's message on the next line.
inline constexpr std::string_view CommandOnKeyFailed = "%s '%s' in '%s' failed:";
// WhatFailed joins several values with "', '", which closes and reopens the quotes around the
// second placeholder: the values a and b print as 'a', 'b'.
inline constexpr std::string_view SetFailed = "set '%s' to '%s' in '%s' failed:";
inline constexpr std::string_view FromStandardInput = "(the value from standard input)";
inline constexpr std::string_view NoSuchFile =
    "there is no file '%s' (the commands that change settings create it)";
inline constexpr std::string_view UnknownCommand = "unknown command '%s'";
inline constexpr std::string_view FileComesFirst =
    "unknown command '%s': FILE comes first, as in 'arbel %s %s ...'";
inline constexpr std::string_view UnknownOption = "unknown option '%s'";
inline constexpr std::string_view DidYouMean = "; did you mean '%s'?";
inline constexpr std::string_view FileBeginsWithDash =
    " (a FILE whose name begins with '-' is written ./NAME)";
inline constexpr std::string_view OptionNotHere = "option '%s' does not apply to '%s'";
inline constexpr std::string_view OptionNeedsValue = "option '%s' needs a value";
inline constexpr std::string_view OptionTakesNoValue = "option '%s' takes no value";
inline constexpr std::string_view OptionRepeated = "option '%s' given twice";
inline constexpr std::string_view OptionsExclude = "options %s and %s exclude each other";
inline constexpr std::string_view TooFewArguments = "too few arguments";
inline constexpr std::string_view TooManyArguments = "too many arguments";
inline constexpr std::string_view UnknownType = "unknown type '%s'";
inline constexpr std::string_view TypeNotHere = "type '%s' cannot be used with this command";
inline constexpr std::string_view BadValue = "not a valid %s: '%s'";
// Written by get without an exception, so no usage hint follows it, and the status is ExitMissing.
inline constexpr std::string_view NotOfType = "the value of '%s' is not a valid %s";
// Arguments: slot text, path, type. TypedSlots stops at the first such slot, before a single value
// has been printed.
inline constexpr std::string_view SlotNotOfType = "the slot text '%s' of '%s' is not a valid %s";
inline constexpr std::string_view PathLeadsNowhere = "the path '%s' leads to no key";
// Four backslashes in this literal print as the two that begin a path escape. PathReader also
// gives this text when \\? is joined to other characters in one name.
inline constexpr std::string_view BadPathEscape =
    "the path '%s' has two backslashes in a row that begin no escape (\\\\n, \\\\r, "
    "\\\\t, \\\\xHH or \\\\?); a path has no empty segment";
// The first argument is the path as typed, the second the decoded name escaped again: a\\x5Cb
// decodes to a\b and is shown as a\\x5Cb.
inline constexpr std::string_view NameNoPathReaches =
    "the path '%s' names a key '%s' that no path reaches (a name that is empty, holds a "
    "backslash or is a special segment)";
// Escapes in values begin with one backslash, not two as in paths, so the literal doubles it only
// once.
inline constexpr std::string_view BadValueEscape =
    "the value '%s' has a backslash that begins no escape (\\\\, \\n, \\r, \\t or "
    "\\xHH)";
inline constexpr std::string_view SeveralSlots =
    "'%s' holds %d value slots; give --slot N to replace one, --all to replace them all "
    "with this value, or --append to add one";
inline constexpr std::string_view SeveralValues =
    "several VALUEs are stored only with --all (they replace the key's slots, one each) or "
    "--append (they are added after its last slot)";
inline constexpr std::string_view OptionNeedsOption = "option '%s' applies only with '%s'";
inline constexpr std::string_view NoSuchSlot = "'%s' has no value slot %d";
inline constexpr std::string_view BadSlotNumber = "not a slot number (1 for the first): '%s'";
inline constexpr std::string_view SameKeyTwice = "'%s' and '%s' name the same key";
inline constexpr std::string_view BadJson =
    "standard input is no valid JSON: %s at line %d, column %d";
// Line and column come first here and the reason last, while BadJson takes its reason first.
inline constexpr std::string_view BadImport =
    "cannot import this JSON at line %d, column %d (the key '%s'): %s";
inline constexpr std::string_view BadKeyName = "'%s' cannot be a key name";
inline constexpr std::string_view ReadInputFailed = "cannot read standard input";
inline constexpr std::string_view KeysOutOfStep = "the keys changed while they were walked";

// The JSON reader's and the importer's reasons.
inline constexpr std::string_view JsonUnexpectedEnd = "unexpected end of input";
inline constexpr std::string_view JsonUnexpected = "unexpected character";
inline constexpr std::string_view JsonBadEscape = "bad escape sequence";
inline constexpr std::string_view JsonControlInString = "control character in a string";
inline constexpr std::string_view JsonTrailing = "unexpected text after the value";
inline constexpr std::string_view ImportNeedsObject = "a key must be a JSON object";
inline constexpr std::string_view ImportNeedsValueArray =
    "the member \".\" must be an array of strings";
inline constexpr std::string_view ImportNameNotUtf8 = "a key name must be UTF-8";

}  // namespace arbel::tool::messages

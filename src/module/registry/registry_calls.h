#pragma once
#include "call/call_body.h"

// Registry string values under a root key named in text, and saving the
// registry into a file.
namespace marvox::registry {

// Both value calls take a field list root TAB key path TAB sub-key TAB
// value name TAB data over every whole unit (an odd last byte is dropped,
// a sixth field is ignored); a zero unit ends the name, path or text it is
// in. The root is one of the four predefined keys' names, in any letter
// case; a sub-key that is not empty is joined as key path "\" sub-key; an
// empty value name is the key's unnamed value. Both give 06 and a status
// digit: '0' done, '1' a root that is none of the four (the registry is not
// touched), '2' the key or the value could not be read or written. Never
// refused.

// Gives 06, the digit, the value's data as UTF-16LE up to its first zero
// unit (whatever its type; an odd last byte is a unit with a high byte of
// 0), and one zero unit; with '1' or '2' no text. A missing key or value,
// or data over 256 bytes, is '2'. The data field is not used.
call::CallBody CeGetRegValue;

// Stores the data field as a string value with its terminator, creating the
// key where it is missing (it stays when the store then fails), and gives
// 06 and the digit.
call::CallBody CeSetRegValue;

// Takes a single path (its first 522 bytes, up to the first zero unit): the
// file that the core library's RegCopyFile writes the registry into. Gives
// 06 31 ('1') when it reported success, and at once on the platform types
// "Palm PC2" and "PocketPC", which save nothing; 06 30 ('0') for an empty
// path, a core library or copy function that is missing, and a failed copy.
// The digits mean the opposite of the value calls'.
call::CallBody CeSaveRegistry;

}  // namespace marvox::registry

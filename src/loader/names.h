// Names, addresses, labels and locals as the loader reads them: the cells
// they write, the bindings they make at load time and the local scope the
// unit opens.
#pragma once

#include <cstdint>

// A bare name or a bare address: the first byte begins the buffer `operat`,
// later runs are added to it, and the byte that ends it writes the cell.
void name_begin(const char *text, int length);
void name_bytes(const char *text, int length);
void name_end(bool address);

// `_`, `$` or `.` and an identifier (`identifier` is the text after the
// prefix), as a name or, after `@`, an address.
void prefixed_word(const char *identifier, uint16_t scope_code, bool address);
// 0x02, the bytes and the closing 0x03 when present.
void quoted_word(const char *text, int length, bool address);
// `%L` and `@%L` (`text` with the `%`).
void label_definition(const char *text);
void label_reference(const char *text);
// `&n` and `@&n` (`text` the sign and digits after `&`).
void local_word(const char *text, bool address);

// The end of a unit's reading, however it ended: a bare name still open is
// dropped and the unit's local scope is given up, so that nothing carries
// into the next unit.
void names_unit_closed();

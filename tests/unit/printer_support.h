// Builders of the values, instruction cells and function cells that the
// printer tests write, and the text a printer writes to a stream.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/tokens.h"
#include "printers/disass.h"
#include "support.h"

// What `write` puts on a memory stream.
template <class Write>
std::string written(Write &&write) {
  char *buffer = nullptr;
  std::size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  write(stream);
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

inline std::string program_text(const pointer &p, int func = 0) {
  return written([&](FILE *f) { disass(f, "", p, func, 1); });
}
inline std::string display_text(const pointer &p) {
  return written([&](FILE *f) { disass(f, "", p, 0, 0); });
}

// Element records.
inline data integer_record(int64_t n, uint16_t subtype = NUMBER_, uint16_t subdetail = 0) {
  return element_record::integer(n, subtype, subdetail);
}
inline data real_record(double x, uint16_t subtype = NUMBER_) {
  return element_record::real(x, subtype);
}
inline data char_record(uint8_t c, uint16_t subtype = GENERIC_) {
  return element_record::ascii(c, subtype);
}
inline data unicode_record(uint16_t c) { return element_record::unicode(c); }
inline data complex_record(double re, double im, uint16_t subtype = CARTESIAN_,
                           uint16_t subdetail = 0) {
  return element_record::complex(re, im, subtype, subdetail);
}
inline data quaternion_record(quaternion_number q, uint16_t subtype = CARTESIAN_,
                              uint16_t subdetail = 0) {
  return element_record::quaternion(q.real, q.i, q.j, q.k, subtype, subdetail);
}
// The octonion's components go into a block of their own.
inline data octonion_record(octonion o, uint16_t subtype = CARTESIAN_, uint16_t subdetail = 0) {
  return element_record::octonion({o.real, o.i, o.j, o.k, o.l, o.m, o.n, o.o}, subtype, subdetail);
}

using element_record::kind_flag;

// A scalar holding one record.
inline pointer scalar_of(data d) { return make_scalar(d); }

// A value of the given shape (one axis by default) holding the records,
// flagged by their kinds as the loader flags a literal.
inline pointer array_of(std::vector<data> records, std::vector<int64_t> shape = {}) {
  if (shape.empty()) shape = {static_cast<int64_t>(records.size())};
  pointer p{};
  p.rank = static_cast<int32_t>(shape.size());
  p.shape_pointer = allocate_records(shape.size());
  for (std::size_t j = 0; j < shape.size(); ++j) p.shape_pointer[j] = integer_record(shape[j]);
  p.elements = static_cast<uint32_t>(records.size());
  p.element.depth = 1;
  uint32_t kinds = 0;
  for (const data &d : records) kinds |= kind_flag(d);
  p.type_details = result_flags(kinds | (p.rank == 1 ? ISVECTOR : ISARRAY), p.elements);
  if (records.empty()) p.type_details |= ISEMPTY;
  if (records.size() == 1) p.type_details |= ISONEELEMENT;
  data *block = allocate_records(records.empty() ? 1 : records.size());
  for (std::size_t i = 0; i < records.size(); ++i) block[i] = records[i];
  p.data_pointer = block;
  return p;
}

// A record holding a value of its own.
inline data nested_record(pointer member) {
  data d{};
  d.Subarray.type = SUBARRAY;
  pointer *box = allocate_cells(1);
  *box = member;
  d.Subarray.pointer = box;
  return d;
}

// A scalar that encloses a value.
inline pointer enclosed(pointer member) {
  pointer p = scalar_of(nested_record(member));
  p.type_details = ISSCALAR | STRUCTURED | ISSTRUCTURE;
  return p;
}

inline char *text_block(const char *text) { return text != nullptr ? stringdup(text) : nullptr; }

// An instruction cell; no source text when `source` is none.
inline pointer instruction_cell(uint16_t verb, const char *source, uint16_t adverb = 0,
                                uint32_t elements = 0) {
  pointer p{};
  p.rank = OPERATOR;
  p.type_details = ISOPERATOR;
  p.shape_pointer = reinterpret_cast<data *>(text_block(source));
  p.element.operator_.verb = verb;
  p.element.operator_.adverb = adverb;
  p.elements = elements;
  return p;
}

// A VARIABLE, ADDRESS or LABEL cell.
inline pointer name_cell(int32_t rank, const char *name, uint16_t scope, uint32_t flags) {
  pointer p{};
  p.rank = rank;
  p.type_details = flags;
  p.shape_pointer = reinterpret_cast<data *>(text_block(name));
  p.element.operator_.verb = 1;
  p.element.operator_.adverb = scope;
  return p;
}

// A local or a local address of index n - 1.
inline pointer local_cell(int32_t rank, int64_t n) {
  pointer p{};
  p.rank = rank;
  p.type_details = rank == LOCAL_VARIABLE ? ISVARIABLE | ISLOCAL : ISLOCAL | ISADDRESS;
  p.elements = 1;
  data *block = allocate_records(1);
  *block = integer_record(n - 1);
  p.data_pointer = block;
  return p;
}

// A FUNCTION cell whose body holds the cells given, closed by `closing`
// as the loader closes a definition: header cell, body, FUNCTIONEND, END.
inline pointer function_cell(int16_t arguments, uint16_t locals, const char *header,
                             std::vector<pointer> body, const char *closing = ";") {
  pointer f{};
  f.rank = FUNCTION;
  f.type_details = ISFUNCTION;
  f.shape_pointer = reinterpret_cast<data *>(text_block(header));
  f.element.function.arguments = arguments;
  f.element.function.locals = locals;
  std::size_t n = body.size();
  f.elements = static_cast<uint32_t>(n + 2);
  pointer *cells = allocate_cells(n + 3);
  cells[0] = f;
  cells[0].shape_pointer = nullptr;  // the header text is the FUNCTION cell's
  cells[0].elements = static_cast<uint32_t>(n + 1);
  cells[0].data_pointer = cells;
  for (std::size_t i = 0; i < n; ++i) cells[i + 1] = body[i];
  cells[n + 1] = instruction_cell(FUNCTIONEND, closing);
  f.data_pointer = cells;
  return f;
}

// Releases a cell built here when the test ends.
struct held {
  pointer cell;
  explicit held(pointer p) : cell(p) {}
  held(const held &) = delete;
  held &operator=(const held &) = delete;
  ~held() { dereferencepoint(&cell); }
};

// The per-code tables, each made from the one table of codes.
#include "foundation/tokens.h"

#include <bit>
#include <iterator>

namespace {

// A key text's two bytes as one word: in memory order they are the
// characters as written.
constexpr uint16_t E(const char (&s)[3]) {
  auto a = static_cast<uint16_t>(static_cast<unsigned char>(s[0]));
  auto b = static_cast<uint16_t>(static_cast<unsigned char>(s[1]));
  return std::endian::native == std::endian::little ? static_cast<uint16_t>(a | b << 8)
                                                    : static_cast<uint16_t>(a << 8 | b);
}

constexpr bool TAMRIN_POSTING_never = true;
constexpr bool TAMRIN_POSTING_posted = false;

// The rows in the enumeration's order: the names the build wrote are the
// table's.
constexpr uint16_t row_codes[] = {
#define T(name) name,
#define M(name, mnemonic) name,
#define D(...)
#include "foundation/codes.def"
#undef T
#undef M
#undef D
};
static_assert(std::size(row_codes) == TOKEN_CODES,
              "foundation/codes.def and the enumeration made from it differ: build again");
constexpr bool in_order() {
  for (std::size_t c = 0; c < TOKEN_CODES; ++c)
    if (row_codes[c] != c) return false;
  return true;
}
static_assert(in_order(), "foundation/codes.def and the enumeration made from it differ");

}  // namespace

const char Instructions[TOKEN_CODES][32] = {
#define T(name) #name,
#define M(name, mnemonic) mnemonic,
#define D(...)
#include "foundation/codes.def"
#undef T
#undef M
#undef D
};

#define T(name)
#define M(name, mnemonic)

const uint16_t Types[CODES] = {
#define D(kind, key, posting, status) kind,
#include "foundation/codes.def"
#undef D
};

const uint16_t Addressnames[TOKEN_CODES] = {
#define D(kind, key, posting, status) E(key),
#include "foundation/codes.def"
#undef D
};

const bool Never_posted[TOKEN_CODES] = {
#define D(kind, key, posting, status) TAMRIN_POSTING_##posting,
#include "foundation/codes.def"
#undef D
};

const code_status Code_status[TOKEN_CODES] = {
#define D(kind, key, posting, status) code_status::status,
#include "foundation/codes.def"
#undef D
};

#undef T
#undef M

// The per-code tables, each made from the one list of codes.
#include "foundation/tokens.h"

#include <bit>

namespace {

// A key text's two bytes as one word: in memory order they are the
// characters as written.
constexpr uint16_t E(const char (&s)[3]) {
  auto a = static_cast<uint16_t>(static_cast<unsigned char>(s[0]));
  auto b = static_cast<uint16_t>(static_cast<unsigned char>(s[1]));
  return std::endian::native == std::endian::little ? static_cast<uint16_t>(a | b << 8)
                                                    : static_cast<uint16_t>(a << 8 | b);
}

}  // namespace

const char Instructions[TOKEN_CODES][32] = {
#define TAMRIN_TOKEN_NAME(name) #name,
#define TAMRIN_TOKEN_MNEMONIC(name, mnemonic) mnemonic,
    TAMRIN_TOKENS(TAMRIN_TOKEN_NAME, TAMRIN_TOKEN_MNEMONIC)
#undef TAMRIN_TOKEN_NAME
#undef TAMRIN_TOKEN_MNEMONIC
};

const uint16_t Addressnames[TOKEN_CODES] = {
#define TAMRIN_TOKEN_KEY(kind, key, posting, status) E(key),
    TAMRIN_CODE_TABLE(TAMRIN_TOKEN_NO_DATA, TAMRIN_TOKEN_NO_DATA, TAMRIN_TOKEN_KEY)
#undef TAMRIN_TOKEN_KEY
};

#define TAMRIN_POSTING_never true
#define TAMRIN_POSTING_posted false
const bool Never_posted[TOKEN_CODES] = {
#define TAMRIN_TOKEN_NEVER(kind, key, posting, status) TAMRIN_POSTING_##posting,
    TAMRIN_CODE_TABLE(TAMRIN_TOKEN_NO_DATA, TAMRIN_TOKEN_NO_DATA, TAMRIN_TOKEN_NEVER)
#undef TAMRIN_TOKEN_NEVER
};

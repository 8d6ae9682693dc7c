/*
 * Builds the mnemonic table by expanding the shared token list, one row per code.
 */
#include "machine/tokens.h"

// A mnemonic has at most 31 characters; a longer one does not compile.
const char Instructions[TOKEN_CODES][32] = {
#define TAMRIN_TOKEN_NAME(name) #name,
#define TAMRIN_TOKEN_MNEMONIC(name, mnemonic) mnemonic,
    TAMRIN_TOKENS(TAMRIN_TOKEN_NAME, TAMRIN_TOKEN_MNEMONIC)
#undef TAMRIN_TOKEN_NAME
#undef TAMRIN_TOKEN_MNEMONIC
};

// The instruction set: one numbering of codes, and what belongs to each
// code: its mnemonic, its class, its key text, whether a job of it is ever
// posted to the workers, and whether it is built, does nothing or is
// reserved. An instruction cell carries its code in `verb` and a modifier
// code in `adverb`.
#pragma once

#include <cstddef>
#include <cstdint>

// The instruction classes: how many arguments the class prelude
// (machine/classes) checks for, and the checks of the scalar classes. A
// `_sync` class acts as the class without it: no job is pending when a
// prelude runs, since every poster collects its own before it returns.
// Both keep their numbers, which are the instruction set's.
enum adics : uint16_t {
  Neadic_control = 0,
  Neadic_control_sync = 1,
  Neadic_special = 2,
  Neadic_special_sync = 3,
  Niladic = 4,
  Niladic_sync = 5,
  Niladic_control = 6,
  Niladic_control_sync = 7,
  Niladic_special = 8,
  Niladic_special_sync = 9,
  Monadic_scalar = 10,
  Monadic_scalar_sync = 11,
  Monadic_non_scalar = 12,
  Monadic_non_scalar_sync = 13,
  Monadic_control = 14,
  Monadic_control_sync = 15,
  Monadic_special = 16,
  Monadic_special_sync = 17,
  Dyadic_scalar = 18,
  Dyadic_scalar_sync = 19,
  Dyadic_non_scalar = 20,
  Dyadic_non_scalar_sync = 21,
  Dyadic_control = 22,
  Dyadic_control_sync = 23,
  Dyadic_special = 24,
  Dyadic_special_sync = 25,
  Triadic_scalar = 26,
  Triadic_scalar_sync = 27,
  Triadic_non_scalar = 28,
  Triadic_non_scalar_sync = 29,
  Triadic_control = 30,
  Triadic_control_sync = 31,
  Triadic_special = 32,
  Triadic_special_sync = 33,
  Tetradic_control = 34,
  Tetradic_control_sync = 35,
  Modifier = 36,
};

// Every code in order, one row each: T(name) when the mnemonic is the name,
// M(name, mnemonic) when it differs, then D(class, key text, posting,
// status). The enumeration and every per-code table are made from this one
// list; TAMRIN_TOKENS gives the names and mnemonics alone.
//
// The key text is the two characters the code contributes to the key of a
// value (`TOAddr`, by which RESULT and REEVALUATE find their cached calls).
// Row c holds entry c itself, although most entries read like the mnemonic
// of the row above (DO has " +", ADD " -"): that is the numbering keys
// have always had, and moving the entries up a row would change every key.
// The rows marked "same as" share their key characters on purpose; codes
// 264 to 269 have two zero bytes, which end a key text read as a text.
//
// The posting is `never` for the codes no poster ever posts, `posted` for
// the rest. The status says what running the code does: `built`, its own
// handler, which a family installs (a scalar code's from its line of
// scalar/members.def, whose valence must match the class: dispatch.cpp
// checks both at compile time); `noop`, nothing once its class has found
// its operands; `reserved`, 993 and the operands left where they are.
//
// A code added goes just before END_OF_TOKENS, which stays the last: no
// other code moves.
#define TAMRIN_CODE_TABLE(T, M, D) \
  T(NIHIL)                D(Niladic_control,         "in",   posted, reserved) /*   0 */ \
  T(INPUT)                D(Niladic,                 "qi",   posted, built)    /*   1 */ \
  T(QUOTEDIN)             D(Niladic,                 "ti",   posted, built)    /*   2 */ \
  T(TIME)                 D(Niladic,                 "vs",   posted, built)    /*   3 */ \
  T(VARIABLES)            D(Niladic,                 "fs",   posted, built)    /*   4 */ \
  T(FUNCTIONS)            D(Niladic,                 "pn",   posted, built)    /*   5 */ \
  T(POSITION)             D(Monadic_scalar,          "`+",   posted, built)    /*   6 */ \
  T(CONJUGATE)            D(Monadic_scalar,          "`-",   posted, built)    /*   7 */ \
  T(NEGATIVE)             D(Monadic_scalar,          "sg",   posted, built)    /*   8 */ \
  T(SIGNUM)               D(Monadic_scalar,          "dr",   posted, built)    /*   9 */ \
  T(DIRECTION)            D(Monadic_scalar,          "`/",   posted, built)    /*  10 */ \
  T(RECIPROCAL)           D(Monadic_scalar,          "`|",   posted, built)    /*  11 */ \
  T(MAGNITUDE)            D(Monadic_scalar,          "bi",   posted, built)    /*  12 */ \
  T(BINARY)               D(Monadic_scalar,          "nu",   posted, built)    /*  13 */ \
  T(NUMBER)               D(Monadic_scalar,          "po",   posted, built)    /*  14 */ \
  T(POLAR)                D(Monadic_scalar,          "dG",   posted, built)    /*  15 */ \
  T(DEG)                  D(Monadic_scalar,          "rD",   posted, built)    /*  16 */ \
  T(RAD)                  D(Monadic_scalar,          "ca",   posted, built)    /*  17 */ \
  T(CARTESIAN)            D(Monadic_scalar,          "fl",   posted, built)    /*  18 */ \
  T(FLOOR)                D(Monadic_scalar,          "ce",   posted, built)    /*  19 */ \
  T(CEILING)              D(Monadic_scalar,          "tR",   posted, built)    /*  20 */ \
  T(TRUNCATE)             D(Monadic_scalar,          "`^",   posted, built)    /*  21 */ \
  T(EXPONENTIAL)          D(Monadic_scalar,          "ln",   posted, built)    /*  22 */ \
  T(NATURALLOG)           D(Monadic_scalar,          "pi",   posted, built)    /*  23 */ \
  T(PITIMES)              D(Monadic_scalar,          "`!",   posted, built)    /*  24 */ \
  T(FACTORIAL)            D(Monadic_scalar,          "`~",   posted, built)    /*  25 */ \
  T(NOT)                  D(Monadic_scalar,          "`b",   posted, built)    /*  26 */ \
  T(BOOLEAN)              D(Monadic_scalar,          "`l",   posted, built)    /*  27 */ \
  T(LOGICAL)              D(Monadic_scalar,          "pr",   posted, built)    /*  28 */ \
  T(PROBABLY)             D(Monadic_scalar,          "><",   posted, built)    /*  29 */ \
  T(CONTRADICTION)        D(Monadic_scalar,          "ib",   posted, built)    /*  30 */ \
  T(ISBOOLEAN)            D(Monadic_scalar,          "il",   posted, built)    /*  31 */ \
  T(ISLOGICAL)            D(Monadic_scalar,          "iB",   posted, built)    /*  32 */ \
  T(ISBINARY)             D(Monadic_scalar,          "iN",   posted, built)    /*  33 */ \
  T(ISNUMBER)             D(Monadic_scalar,          "ic",   posted, built)    /*  34 */ \
  T(ISCARTESIAN)          D(Monadic_scalar,          "iP",   posted, built)    /*  35 */ \
  T(ISPOLAR)              D(Monadic_scalar,          "=?",   posted, built)    /*  36 */ \
  T(SEED)                 D(Monadic_non_scalar,      "r?",   posted, built)    /*  37 */ \
  T(RANDOMISE)            D(Niladic,                 "`?",   posted, built)    /*  38 */ \
  T(ROLL)                 D(Monadic_scalar,          "\"?",  posted, built)    /*  39 */ \
  T(RANDOM)               D(Monadic_scalar,          "c1",   posted, built)    /*  40 */ \
  T(SIN)                  D(Monadic_scalar,          "c2",   posted, reserved) /*  41 */ \
  T(COSIN)                D(Monadic_scalar,          "c3",   posted, reserved) /*  42 */ \
  T(TAN)                  D(Monadic_scalar,          "c4",   posted, reserved) /*  43 */ \
  T(COTAN)                D(Monadic_scalar,          "c5",   posted, reserved) /*  44 */ \
  M(SECANS, "SEC")        D(Monadic_scalar,          "c6",   posted, reserved) /*  45 */ \
  T(COSEC)                D(Monadic_scalar,          "c7",   posted, reserved) /*  46 */ \
  T(ASIN)                 D(Monadic_scalar,          "c8",   posted, reserved) /*  47 */ \
  T(ACOSIN)               D(Monadic_scalar,          "c9",   posted, reserved) /*  48 */ \
  T(ATAN)                 D(Monadic_scalar,          "cA",   posted, reserved) /*  49 */ \
  T(ACOTAN)               D(Monadic_scalar,          "cB",   posted, reserved) /*  50 */ \
  T(ASEC)                 D(Monadic_scalar,          "cC",   posted, reserved) /*  51 */ \
  T(ACOSEC)               D(Monadic_scalar,          "cD",   posted, reserved) /*  52 */ \
  T(SINH)                 D(Monadic_scalar,          "cE",   posted, reserved) /*  53 */ \
  T(COSINH)               D(Monadic_scalar,          "cF",   posted, reserved) /*  54 */ \
  T(TANH)                 D(Monadic_scalar,          "cG",   posted, reserved) /*  55 */ \
  T(COTANH)               D(Monadic_scalar,          "cH",   posted, reserved) /*  56 */ \
  T(SECH)                 D(Monadic_scalar,          "cI",   posted, reserved) /*  57 */ \
  T(COSECH)               D(Monadic_scalar,          "cJ",   posted, reserved) /*  58 */ \
  T(ASINH)                D(Monadic_scalar,          "cK",   posted, reserved) /*  59 */ \
  T(ACOSINH)              D(Monadic_scalar,          "cL",   posted, reserved) /*  60 */ \
  T(ATANH)                D(Monadic_scalar,          "cM",   posted, reserved) /*  61 */ \
  T(ACOTANH)              D(Monadic_scalar,          "cN",   posted, reserved) /*  62 */ \
  T(ASECH)                D(Monadic_scalar,          "cO",   posted, reserved) /*  63 */ \
  T(ACOSECH)              D(Monadic_scalar,          "sq",   posted, reserved) /*  64 */ \
  T(SQUARE)               D(Monadic_scalar,          "cb",   posted, reserved) /*  65 */ \
  T(CUBE)                 D(Monadic_scalar,          "sr",   posted, reserved) /*  66 */ \
  T(SQRT)                 D(Monadic_scalar,          "cr",   posted, reserved) /*  67 */ \
  T(CBRT)                 D(Monadic_scalar,          "p2",   posted, reserved) /*  68 */ \
  T(POW2)                 D(Monadic_scalar,          "pe",   posted, built)    /*  69 */ \
  T(POWE)                 D(Monadic_scalar,          "p1",   posted, built)    /*  70 */ \
  T(POW10)                D(Monadic_scalar,          "ld",   posted, built)    /*  71 */ \
  T(LD)                   D(Monadic_scalar,          "lg",   posted, built)    /*  72 */ \
  T(LOG10)                D(Monadic_scalar,          "ot",   posted, built)    /*  73 */ \
  T(OUTPUT)               D(Monadic_non_scalar_sync, "pt",   posted, built)    /*  74 */ \
  T(PRINT)                D(Monadic_non_scalar_sync, "rd",   posted, built)    /*  75 */ \
  T(READ)                 D(Monadic_non_scalar,      "tr",   posted, built)    /*  76 */ \
  T(TEXTREAD)             D(Monadic_non_scalar,      "sv",   posted, built)    /*  77 */ \
  T(SAVE)                 D(Monadic_non_scalar_sync, "la",   posted, built)    /*  78 */ \
  T(LOAD)                 D(Monadic_non_scalar,      "ds",   posted, built)    /*  79 */ \
  T(DUMPSTACK)            D(Monadic_non_scalar_sync, "re",   posted, built)    /*  80 */ \
  T(REMEMBER)             D(Monadic_non_scalar_sync, "eA",   posted, built)    /*  81 */ \
  T(ENASCII)              D(Monadic_non_scalar_sync, "ec",   posted, built)    /*  82 */ \
  T(ENCAPSULATE)          D(Monadic_non_scalar_sync, "dA",   posted, built)    /*  83 */ \
  T(DEASCII)              D(Monadic_non_scalar_sync, "dc",   posted, built)    /*  84 */ \
  T(DECAPSULATE)          D(Monadic_non_scalar_sync, "`,",   posted, built)    /*  85 */ \
  T(RAVEL)                D(Monadic_non_scalar,      ",a",   never,  built)    /*  86 same as 161 */ \
  T(RAVELAXIS)            D(Monadic_non_scalar_sync, "tb",   never,  noop)     /*  87 */ \
  T(TABLE)                D(Monadic_non_scalar,      "en",   never,  noop)     /*  88 */ \
  T(ENCLOSE)              D(Monadic_non_scalar,      "em",   never,  built)    /*  89 */ \
  T(ENCLOSEAXIS)          D(Monadic_non_scalar_sync, "di",   never,  noop)     /*  90 */ \
  T(DISCLOSE)             D(Monadic_non_scalar_sync, "dj",   never,  built)    /*  91 */ \
  T(DISCLOSEAXIS)         D(Monadic_non_scalar_sync, "`1",   never,  noop)     /*  92 */ \
  T(FIRST)                D(Monadic_non_scalar_sync, "`r",   never,  built)    /*  93 */ \
  T(REST)                 D(Monadic_non_scalar_sync, "`i",   never,  built)    /*  94 */ \
  T(INTERVAL)             D(Monadic_non_scalar,      "`e",   posted, built)    /*  95 */ \
  T(ENLIST)               D(Monadic_non_scalar_sync, "gr",   never,  built)    /*  96 */ \
  T(GROUP)                D(Dyadic_non_scalar,       "gu",   posted, built)    /*  97 */ \
  T(GRADEUP)              D(Monadic_non_scalar_sync, "gd",   never,  noop)     /*  98 */ \
  T(GRADEDOWN)            D(Monadic_non_scalar_sync, "mi",   never,  noop)     /*  99 */ \
  T(MATRIXINVERSE)        D(Monadic_non_scalar_sync, "fm",   never,  noop)     /* 100 */ \
  T(FORMAT)               D(Monadic_non_scalar,      "as",   never,  noop)     /* 101 */ \
  T(ASSEMBLE)             D(Monadic_non_scalar_sync, "da",   posted, built)    /* 102 */ \
  T(DISASSEMBLE)          D(Monadic_non_scalar_sync, "mr",   posted, built)    /* 103 */ \
  T(MIRROR)               D(Monadic_non_scalar_sync, "rv",   posted, built)    /* 104 */ \
  T(REVERSE)              D(Monadic_non_scalar_sync, "rw",   never,  built)    /* 105 */ \
  T(REVERSEAXIS)          D(Monadic_non_scalar_sync, "rx",   never,  noop)     /* 106 */ \
  T(REVERSELASTAXIS)      D(Monadic_non_scalar_sync, "tp",   never,  noop)     /* 107 */ \
  T(TRANSPOSE)            D(Monadic_non_scalar_sync, "sp",   never,  built)    /* 108 */ \
  T(SHAPE)                D(Monadic_non_scalar,      "rk",   never,  built)    /* 109 */ \
  T(RANK)                 D(Monadic_non_scalar,      "dt",   never,  built)    /* 110 */ \
  T(DEPTH)                D(Monadic_non_scalar_sync, "sl",   never,  built)    /* 111 */ \
  T(SLEEP)                D(Monadic_control,         "WT",   posted, built)    /* 112 */ \
  T(WAIT)                 D(Niladic_control,         "e!",   posted, built)    /* 113 */ \
  T(EXECUTE)              D(Monadic_control,         "l!",   never,  built)    /* 114 */ \
  T(LOOP)                 D(Dyadic_control,          "r!",   posted, built)    /* 115 */ \
  T(RESULT)               D(Monadic_control,         "v!",   posted, built)    /* 116 */ \
  M(REEVAL, "REEVALUATE") D(Monadic_control,         "oP",   posted, built)    /* 117 */ \
  M(OPER, "OPERATOR")     D(Monadic_control,         "at",   posted, built)    /* 118 */ \
  T(AT)                   D(Monadic_control_sync,    "gt",   posted, built)    /* 119 */ \
  T(GET)                  D(Monadic_control,         "do",   posted, built)    /* 120 */ \
  T(DO)                   D(Monadic_control,         " +",   posted, built)    /* 121 */ \
  T(ADD)                  D(Dyadic_scalar,           " -",   posted, built)    /* 122 */ \
  T(SUBTRACT)             D(Dyadic_scalar,           " *",   posted, built)    /* 123 */ \
  T(MULTIPLY)             D(Dyadic_scalar,           " /",   posted, built)    /* 124 */ \
  T(DIVIDE)               D(Dyadic_scalar,           " |",   posted, built)    /* 125 */ \
  T(RESIDUE)              D(Dyadic_scalar,           "mn",   posted, built)    /* 126 */ \
  T(MINIMUM)              D(Dyadic_scalar,           "mx",   posted, built)    /* 127 */ \
  T(MAXIMUM)              D(Dyadic_scalar,           "**",   posted, built)    /* 128 */ \
  T(POWER)                D(Dyadic_scalar,           " l",   posted, built)    /* 129 */ \
  T(LOGARITHM)            D(Dyadic_scalar,           " c",   posted, built)    /* 130 */ \
  T(CIRCULAR)             D(Dyadic_scalar,           " !",   posted, built)    /* 131 */ \
  T(BINOMIAL)             D(Dyadic_scalar,           " ^",   posted, built)    /* 132 */ \
  T(AND)                  D(Dyadic_scalar,           " v",   posted, built)    /* 133 */ \
  T(OR)                   D(Dyadic_scalar,           "~^",   posted, built)    /* 134 */ \
  T(NAND)                 D(Dyadic_scalar,           "~v",   posted, built)    /* 135 */ \
  T(NOR)                  D(Dyadic_scalar,           "!^",   posted, built)    /* 136 */ \
  T(STRONGAND)            D(Dyadic_scalar,           "!v",   posted, built)    /* 137 */ \
  T(STRONGOR)             D(Dyadic_scalar,           "!n",   posted, built)    /* 138 */ \
  T(STRONGNAND)           D(Dyadic_scalar,           "!m",   posted, built)    /* 139 */ \
  T(STRONGNOR)            D(Dyadic_scalar,           "==",   posted, built)    /* 140 */ \
  T(IDENTICAL)            D(Dyadic_scalar,           "~=",   posted, built)    /* 141 */ \
  T(NOTIDENTICAL)         D(Dyadic_scalar,           " <",   posted, built)    /* 142 */ \
  T(LESS)                 D(Dyadic_scalar,           "~>",   posted, built)    /* 143 */ \
  T(NOTGREATER)           D(Dyadic_scalar,           " =",   posted, built)    /* 144 */ \
  T(EQUIVALENT)           D(Dyadic_scalar,           "~<",   posted, built)    /* 145 */ \
  T(NOTLESS)              D(Dyadic_scalar,           " >",   posted, built)    /* 146 */ \
  T(GREATER)              D(Dyadic_scalar,           "n=",   posted, built)    /* 147 */ \
  T(NOTEQUIVALENT)        D(Dyadic_scalar,           "wt",   posted, built)    /* 148 */ \
  T(WRITE)                D(Dyadic_non_scalar_sync,  "ad",   posted, built)    /* 149 */ \
  T(APPEND)               D(Dyadic_non_scalar_sync,  "tw",   posted, built)    /* 150 */ \
  T(TEXTWRITE)            D(Dyadic_non_scalar_sync,  "ta",   posted, built)    /* 151 */ \
  T(TEXTAPPEND)           D(Dyadic_non_scalar_sync,  "FO",   posted, built)    /* 152 */ \
  T(OPEN)                 D(Dyadic_non_scalar,       "FC",   posted, built)    /* 153 */ \
  T(CLOSE)                D(Monadic_non_scalar_sync, "FI",   posted, built)    /* 154 */ \
  T(DATAIN)               D(Dyadic_non_scalar,       "FW",   posted, noop)     /* 155 */ \
  T(DATAOUT)              D(Dyadic_non_scalar_sync,  "FS",   posted, noop)     /* 156 */ \
  T(SEEK)                 D(Dyadic_non_scalar,       "FR",   posted, noop)     /* 157 */ \
  T(REWIND)               D(Monadic_non_scalar,      "SD",   posted, built)    /* 158 */ \
  T(STREAMEDIT)           D(Dyadic_non_scalar_sync,  " r",   posted, built)    /* 159 */ \
  T(RESHAPE)              D(Dyadic_non_scalar_sync,  " ,",   never,  built)    /* 160 */ \
  T(CATENATE)             D(Dyadic_non_scalar_sync,  ",a",   never,  built)    /* 161 same as 86 */ \
  T(CATENATEAXIS)         D(Dyadic_non_scalar_sync,  ",b",   never,  noop)     /* 162 */ \
  T(CATENATELASTAXIS)     D(Dyadic_non_scalar_sync,  "lm",   never,  noop)     /* 163 */ \
  T(LAMINATE)             D(Dyadic_non_scalar_sync,  "pT",   never,  noop)     /* 164 */ \
  T(PARTITION)            D(Dyadic_non_scalar_sync,  "pu",   never,  noop)     /* 165 */ \
  T(PARTITIONAXIS)        D(Dyadic_non_scalar_sync,  "pk",   never,  noop)     /* 166 */ \
  T(PICK)                 D(Dyadic_non_scalar_sync,  "dp",   never,  noop)     /* 167 */ \
  T(DROP)                 D(Dyadic_non_scalar_sync,  "dq",   never,  noop)     /* 168 */ \
  T(DROPAXIS)             D(Dyadic_non_scalar_sync,  "tk",   never,  noop)     /* 169 */ \
  T(TAKE)                 D(Dyadic_non_scalar_sync,  "tl",   never,  noop)     /* 170 */ \
  T(TAKEAXIS)             D(Dyadic_non_scalar_sync,  "wh",   never,  noop)     /* 171 */ \
  T(WITHOUT)              D(Dyadic_non_scalar_sync,  "io",   never,  noop)     /* 172 */ \
  T(INDEXOF)              D(Dyadic_non_scalar_sync,  "mm",   never,  noop)     /* 173 */ \
  T(MEMBER)               D(Dyadic_non_scalar_sync,  "gc",   never,  noop)     /* 174 */ \
  T(GRADEUPCOLLATING)     D(Dyadic_non_scalar_sync,  "gD",   never,  noop)     /* 175 */ \
  T(GRADEDOWNCOLLATING)   D(Dyadic_non_scalar_sync,  "x?",   never,  noop)     /* 176 */ \
  T(DEAL)                 D(Dyadic_non_scalar_sync,  "fd",   never,  built)    /* 177 */ \
  T(FIND)                 D(Dyadic_non_scalar_sync,  "ed",   never,  reserved) /* 178 */ \
  T(ENCODE)               D(Dyadic_non_scalar_sync,  "dd",   never,  reserved) /* 179 */ \
  T(DECODE)               D(Dyadic_non_scalar_sync,  "md",   never,  reserved) /* 180 */ \
  T(MATRIXDIVIDE)         D(Dyadic_non_scalar_sync,  "ma",   never,  reserved) /* 181 */ \
  T(MATCH)                D(Dyadic_non_scalar_sync,  "ff",   never,  built)    /* 182 */ \
  T(FORMATSPECIFIED)      D(Dyadic_non_scalar_sync,  "ig",   never,  reserved) /* 183 */ \
  T(INDEXED)              D(Dyadic_non_scalar,       "ih",   never,  reserved) /* 184 */ \
  T(INDEXEDAXIS)          D(Dyadic_non_scalar,       "ix",   never,  reserved) /* 185 */ \
  T(INDEX)                D(Dyadic_non_scalar,       "iy",   never,  reserved) /* 186 */ \
  T(INDEXAXIS)            D(Dyadic_non_scalar,       "ex",   never,  reserved) /* 187 */ \
  T(EXPAND)               D(Dyadic_non_scalar_sync,  "ey",   never,  reserved) /* 188 */ \
  T(EXPANDAXIS)           D(Dyadic_non_scalar_sync,  "ez",   never,  reserved) /* 189 */ \
  T(EXPANDLASTAXIS)       D(Dyadic_non_scalar_sync,  "op",   never,  reserved) /* 190 */ \
  T(OUTERPRODUCT)         D(Dyadic_non_scalar_sync,  "ip",   posted, reserved) /* 191 */ \
  T(INNERPRODUCT)         D(Dyadic_non_scalar_sync,  "\\\\", never,  reserved) /* 192 */ \
  T(SCAN)                 D(Monadic_non_scalar_sync, "\\a",  posted, reserved) /* 193 */ \
  T(SCANAXIS)             D(Dyadic_non_scalar_sync,  "\\l",  posted, reserved) /* 194 */ \
  T(SCANLASTAXIS)         D(Monadic_non_scalar_sync, "//",   posted, reserved) /* 195 */ \
  T(REDUCE)               D(Monadic_non_scalar_sync, "/a",   posted, built)    /* 196 */ \
  T(REDUCEAXIS)           D(Dyadic_non_scalar_sync,  "/l",   posted, reserved) /* 197 */ \
  T(REDUCELASTAXIS)       D(Monadic_non_scalar_sync, "/n",   posted, built)    /* 198 */ \
  T(REDUCENWISE)          D(Dyadic_non_scalar_sync,  "/m",   posted, reserved) /* 199 */ \
  T(REDUCENWISEAXIS)      D(Dyadic_non_scalar_sync,  "/o",   posted, reserved) /* 200 */ \
  T(REDUCENWISELASTAXIS)  D(Dyadic_non_scalar_sync,  "qq",   posted, reserved) /* 201 */ \
  T(COMPRESS)             D(Dyadic_non_scalar_sync,  "qa",   posted, built)    /* 202 */ \
  T(COMPRESSAXIS)         D(Dyadic_non_scalar_sync,  "ql",   posted, reserved) /* 203 */ \
  T(COMPRESSLASTAXIS)     D(Dyadic_non_scalar_sync,  "/p",   posted, built)    /* 204 */ \
  T(REPLICATE)            D(Dyadic_non_scalar_sync,  "/q",   never,  built)    /* 205 */ \
  T(REPLICATEAXIS)        D(Dyadic_non_scalar_sync,  "/r",   never,  reserved) /* 206 */ \
  T(REPLICATELASTAXIS)    D(Dyadic_non_scalar_sync,  "ro",   never,  reserved) /* 207 */ \
  T(ROTATE)               D(Dyadic_non_scalar_sync,  "rp",   never,  reserved) /* 208 */ \
  T(ROTATEAXIS)           D(Dyadic_non_scalar_sync,  "rq",   never,  reserved) /* 209 */ \
  T(ROTATELASTAXIS)       D(Dyadic_non_scalar_sync,  "tg",   never,  reserved) /* 210 */ \
  T(TRANSPOSEGENERAL)     D(Dyadic_non_scalar_sync,  "it",   never,  reserved) /* 211 */ \
  T(INTRODUCE)            D(Triadic_non_scalar,      "et",   posted, reserved) /* 212 */ \
  T(EXTRODUCE)            D(Triadic_non_scalar,      "ms",   posted, reserved) /* 213 */ \
  T(MASK)                 D(Triadic_control,         "ea",   posted, built)    /* 214 */ \
  T(EACH)                 D(Dyadic_control,          "ct",   posted, built)    /* 215 */ \
  T(CONTEXT)              D(Neadic_control,          "aS",   posted, built)    /* 216 */ \
  T(ASSIGN)               D(Dyadic_control_sync,     "st",   never,  built)    /* 217 */ \
  T(SET)                  D(Dyadic_control_sync,     "fo",   never,  built)    /* 218 */ \
  T(FORGET)               D(Monadic_control_sync,    "if",   posted, built)    /* 219 */ \
  T(IF)                   D(Dyadic_control,          "cl",   never,  built)    /* 220 */ \
  T(CLEAR)                D(Neadic_control_sync,     "dC",   posted, built)    /* 221 */ \
  T(DISCARD)              D(Neadic_control_sync,     "ri",   never,  built)    /* 222 */ \
  T(RIGHT)                D(Neadic_control_sync,     "sw",   never,  built)    /* 223 */ \
  T(SWAP)                 D(Neadic_control_sync,     "mk",   never,  built)    /* 224 */ \
  T(MARK)                 D(Neadic_control_sync,     "Ct",   posted, built)    /* 225 */ \
  T(COLLECT)              D(Neadic_control_sync,     "Ds",   posted, built)    /* 226 */ \
  T(DISPERSE)             D(Neadic_control,          "ts",   posted, noop)     /* 227 */ \
  T(COUNTSTACK)           D(Neadic_control,          "tt",   posted, built)    /* 228 */ \
  T(COUNTTOMARK)          D(Neadic_control,          "cm",   posted, built)    /* 229 */ \
  T(CLEARTOMARK)          D(Neadic_control_sync,     "dI",   posted, built)    /* 230 */ \
  T(DIP)                  D(Dyadic_control,          "DI",   posted, built)    /* 231 */ \
  T(DEEP)                 D(Triadic_control,         "PI",   posted, built)    /* 232 */ \
  T(PEEK)                 D(Monadic_control_sync,    "PO",   posted, reserved) /* 233 */ \
  T(POKE)                 D(Dyadic_control_sync,     "go",   posted, reserved) /* 234 */ \
  T(GOTO)                 D(Monadic_control,         "jp",   never,  reserved) /* 235 */ \
  T(JUMP)                 D(Monadic_control,         "ch",   never,  built)    /* 236 */ \
  T(CHECK)                D(Monadic_control,         "wp",   never,  built)    /* 237 */ \
  T(WIPE)                 D(Niladic_control_sync,    "dl",   posted, built)    /* 238 */ \
  T(DUPLICATE)            D(Monadic_control_sync,    "rt",   never,  built)    /* 239 */ \
  T(RETURN)               D(Niladic_control,         "yi",   never,  built)    /* 240 */ \
  T(YIELD)                D(Niladic_control,         "yt",   posted, built)    /* 241 */ \
  T(YIELDTO)              D(Monadic_control,         "; ",   posted, built)    /* 242 */ \
  T(FUNCTIONEND)          D(Niladic_control,         "||",   posted, built)    /* 243 */ \
  T(PARALLEL)             D(Monadic_control_sync,    "!|",   posted, built)    /* 244 */ \
  T(SERIAL)               D(Monadic_control,         "!!",   posted, built)    /* 245 */ \
  T(OPTIMISED)            D(Tetradic_control_sync,   "--",   posted, noop)     /* 246 */ \
  T(NOOP)                 D(Niladic_control,         "pF",   never,  built)    /* 247 */ \
  T(PREFIX)               D(Niladic_control,         "iF",   posted, reserved) /* 248 */ \
  T(INFIX)                D(Niladic_control,         "  ",   posted, reserved) /* 249 same as 250, 251 */ \
  T(TRACE)                D(Neadic_special,          "  ",   posted, built)    /* 250 same as 249, 251 */ \
  T(STEP)                 D(Neadic_special_sync,     "  ",   posted, built)    /* 251 same as 249, 250 */ \
  T(RUN)                  D(Neadic_special,          "ED",   posted, built)    /* 252 */ \
  T(EDIT)                 D(Neadic_control_sync,     "CA",   posted, built)    /* 253 */ \
  T(CALL)                 D(Neadic_control_sync,     "OF",   posted, noop)     /* 254 */ \
  T(ENDPROCESS)           D(Neadic_control_sync,     "oo",   posted, built)    /* 255 */ \
  T(WRAP)                 D(Modifier,                "ii",   posted, reserved) /* 256 */ \
  T(REFLECT)              D(Modifier,                "xx",   posted, reserved) /* 257 */ \
  T(EXACT)                D(Modifier,                "?y",   posted, reserved) /* 258 */ \
  T(IF_YES)               D(Modifier,                "?n",   never,  built)    /* 259 */ \
  T(IF_NO)                D(Modifier,                "__",   never,  built)    /* 260 */ \
  T(BASIC)                D(Modifier,                "^^",   posted, reserved) /* 261 */ \
  T(PREVIOUS)             D(Modifier,                "ss",   posted, reserved) /* 262 */ \
  T(SMALL)                D(Modifier,                "ll",   posted, reserved) /* 263 */ \
  T(LARGE)                D(Modifier,                "\0\0", posted, reserved) /* 264 */ \
  T(SGIG)                 D(Neadic_control,          "\0\0", posted, reserved) /* 265 */ \
  T(SAIG)                 D(Neadic_control,          "\0\0", posted, reserved) /* 266 */ \
  T(SAIL)                 D(Neadic_control,          "\0\0", posted, reserved) /* 267 */ \
  T(SLIL)                 D(Neadic_control,          "\0\0", posted, reserved) /* 268 */ \
  M(END_OF_TOKENS, "")    D(Neadic_control,          "\0\0", posted, reserved) /* 269 */

#define TAMRIN_TOKEN_NO_DATA(...)
#define TAMRIN_TOKENS(T, M) TAMRIN_CODE_TABLE(T, M, TAMRIN_TOKEN_NO_DATA)

enum tokens : uint16_t {
#define TAMRIN_TOKEN_CODE(name) name,
#define TAMRIN_TOKEN_CODE_M(name, mnemonic) name,
  TAMRIN_TOKENS(TAMRIN_TOKEN_CODE, TAMRIN_TOKEN_CODE_M)
#undef TAMRIN_TOKEN_CODE
#undef TAMRIN_TOKEN_CODE_M

  // The first code of each group. Names only: the class of an instruction
  // always comes from `Types`.
  NILADIC = INPUT,
  MONADIC_SCALAR = POSITION,
  MONADIC_NON_SCALAR = OUTPUT,
  DYADIC_SCALAR = ADD,
  DYADIC_NON_SCALAR = WRITE,
  TRIADIC_NON_SCALAR = INTRODUCE,
  TRIADIC_CONTROL = MASK,
  DYADIC_CONTROL = EACH,
  MONADIC_CONTROL = GOTO,
  NILADIC_CONTROL = RETURN,
  MODIFIER = WRAP,
};

// The number of codes, END_OF_TOKENS included, as an index bound and as a
// count of table rows.
constexpr std::size_t TOKEN_CODES = END_OF_TOKENS + 1;
constexpr int CODES = static_cast<int>(TOKEN_CODES);

// The mnemonic of each code, in a field of 32 characters.
extern const char Instructions[TOKEN_CODES][32];

// The class of each code.
inline constexpr uint16_t Types[CODES] = {
#define TAMRIN_TOKEN_CLASS(kind, key, posting, status) kind,
    TAMRIN_CODE_TABLE(TAMRIN_TOKEN_NO_DATA, TAMRIN_TOKEN_NO_DATA, TAMRIN_TOKEN_CLASS)
#undef TAMRIN_TOKEN_CLASS
};

// The two key characters of every code, indexed by the code itself (code
// 122, ADD, has " -"). Each word's two bytes in memory order are the
// characters in reading order.
extern const uint16_t Addressnames[TOKEN_CODES];

// Whether a worker given this code has nothing to do: no poster ever posts
// it. Any other code that reaches a worker without a slice is a fault (993).
// Codes past the table are not among them.
extern const bool Never_posted[TOKEN_CODES];
inline bool never_posted(uint16_t code) { return code < TOKEN_CODES && Never_posted[code]; }

// What running a code does: the status column. Codes past the table are
// reserved.
enum class code_status : uint8_t { built, noop, reserved };
inline constexpr code_status Code_status[TOKEN_CODES] = {
#define TAMRIN_TOKEN_STATUS(kind, key, posting, status) code_status::status,
    TAMRIN_CODE_TABLE(TAMRIN_TOKEN_NO_DATA, TAMRIN_TOKEN_NO_DATA, TAMRIN_TOKEN_STATUS)
#undef TAMRIN_TOKEN_STATUS
};
constexpr code_status status_of(uint16_t code) {
  return code < TOKEN_CODES ? Code_status[code] : code_status::reserved;
}

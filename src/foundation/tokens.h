// The instruction set: one numbering of codes, and what belongs to each
// code: its mnemonic, its class, its key text, and whether a job of it is
// ever posted to the workers. An instruction cell carries its code in
// `verb` and a modifier code in `adverb`.
#pragma once

#include <cstddef>
#include <cstdint>

// The instruction classes: how many arguments an instruction needs and
// when the coprocessors are collected before it runs.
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
// M(name, mnemonic) when it differs, then D(class, key text, posting). The
// key text is the code's two key characters (entries 86 and 161, and 249 to
// 251, are equal on purpose: those codes share their key characters; codes
// 264 to 269 have two zero bytes); the posting is `never` for the codes no
// poster ever posts, `posted` for the rest. The enumeration and every
// per-code table are made from this one list; TAMRIN_TOKENS gives the names
// and mnemonics alone.
#define TAMRIN_CODE_TABLE(T, M, D) \
  T(NIHIL)                D(Niladic_control,         "in",   posted)   /*   0 */ \
  T(INPUT)                D(Niladic,                 "qi",   posted)   /*   1 */ \
  T(QUOTEDIN)             D(Niladic,                 "ti",   posted)   /*   2 */ \
  T(TIME)                 D(Niladic,                 "vs",   posted)   /*   3 */ \
  T(VARIABLES)            D(Niladic,                 "fs",   posted)   /*   4 */ \
  T(FUNCTIONS)            D(Niladic,                 "pn",   posted)   /*   5 */ \
  T(POSITION)             D(Monadic_scalar,          "`+",   posted)   /*   6 */ \
  T(CONJUGATE)            D(Monadic_scalar,          "`-",   posted)   /*   7 */ \
  T(NEGATIVE)             D(Monadic_scalar,          "sg",   posted)   /*   8 */ \
  T(SIGNUM)               D(Monadic_scalar,          "dr",   posted)   /*   9 */ \
  T(DIRECTION)            D(Monadic_scalar,          "`/",   posted)   /*  10 */ \
  T(RECIPROCAL)           D(Monadic_scalar,          "`|",   posted)   /*  11 */ \
  T(MAGNITUDE)            D(Monadic_scalar,          "bi",   posted)   /*  12 */ \
  T(BINARY)               D(Monadic_scalar,          "nu",   posted)   /*  13 */ \
  T(NUMBER)               D(Monadic_scalar,          "po",   posted)   /*  14 */ \
  T(POLAR)                D(Monadic_scalar,          "dG",   posted)   /*  15 */ \
  T(DEG)                  D(Monadic_scalar,          "rD",   posted)   /*  16 */ \
  T(RAD)                  D(Monadic_scalar,          "ca",   posted)   /*  17 */ \
  T(CARTESIAN)            D(Monadic_scalar,          "fl",   posted)   /*  18 */ \
  T(FLOOR)                D(Monadic_scalar,          "ce",   posted)   /*  19 */ \
  T(CEILING)              D(Monadic_scalar,          "tR",   posted)   /*  20 */ \
  T(TRUNCATE)             D(Monadic_scalar,          "`^",   posted)   /*  21 */ \
  T(EXPONENTIAL)          D(Monadic_scalar,          "ln",   posted)   /*  22 */ \
  T(NATURALLOG)           D(Monadic_scalar,          "pi",   posted)   /*  23 */ \
  T(PITIMES)              D(Monadic_scalar,          "`!",   posted)   /*  24 */ \
  T(FACTORIAL)            D(Monadic_scalar,          "`~",   posted)   /*  25 */ \
  T(NOT)                  D(Monadic_scalar,          "`b",   posted)   /*  26 */ \
  T(BOOLEAN)              D(Monadic_scalar,          "`l",   posted)   /*  27 */ \
  T(LOGICAL)              D(Monadic_scalar,          "pr",   posted)   /*  28 */ \
  T(PROBABLY)             D(Monadic_scalar,          "><",   posted)   /*  29 */ \
  T(CONTRADICTION)        D(Monadic_scalar,          "ib",   posted)   /*  30 */ \
  T(ISBOOLEAN)            D(Monadic_scalar,          "il",   posted)   /*  31 */ \
  T(ISLOGICAL)            D(Monadic_scalar,          "iB",   posted)   /*  32 */ \
  T(ISBINARY)             D(Monadic_scalar,          "iN",   posted)   /*  33 */ \
  T(ISNUMBER)             D(Monadic_scalar,          "ic",   posted)   /*  34 */ \
  T(ISCARTESIAN)          D(Monadic_scalar,          "iP",   posted)   /*  35 */ \
  T(ISPOLAR)              D(Monadic_scalar,          "=?",   posted)   /*  36 */ \
  T(SEED)                 D(Monadic_non_scalar,      "r?",   posted)   /*  37 */ \
  T(RANDOMISE)            D(Niladic,                 "`?",   posted)   /*  38 */ \
  T(ROLL)                 D(Monadic_scalar,          "\"?",  posted)   /*  39 */ \
  T(RANDOM)               D(Monadic_scalar,          "c1",   posted)   /*  40 */ \
  T(SIN)                  D(Monadic_scalar,          "c2",   posted)   /*  41 */ \
  T(COSIN)                D(Monadic_scalar,          "c3",   posted)   /*  42 */ \
  T(TAN)                  D(Monadic_scalar,          "c4",   posted)   /*  43 */ \
  T(COTAN)                D(Monadic_scalar,          "c5",   posted)   /*  44 */ \
  M(SECANS, "SEC")        D(Monadic_scalar,          "c6",   posted)   /*  45 */ \
  T(COSEC)                D(Monadic_scalar,          "c7",   posted)   /*  46 */ \
  T(ASIN)                 D(Monadic_scalar,          "c8",   posted)   /*  47 */ \
  T(ACOSIN)               D(Monadic_scalar,          "c9",   posted)   /*  48 */ \
  T(ATAN)                 D(Monadic_scalar,          "cA",   posted)   /*  49 */ \
  T(ACOTAN)               D(Monadic_scalar,          "cB",   posted)   /*  50 */ \
  T(ASEC)                 D(Monadic_scalar,          "cC",   posted)   /*  51 */ \
  T(ACOSEC)               D(Monadic_scalar,          "cD",   posted)   /*  52 */ \
  T(SINH)                 D(Monadic_scalar,          "cE",   posted)   /*  53 */ \
  T(COSINH)               D(Monadic_scalar,          "cF",   posted)   /*  54 */ \
  T(TANH)                 D(Monadic_scalar,          "cG",   posted)   /*  55 */ \
  T(COTANH)               D(Monadic_scalar,          "cH",   posted)   /*  56 */ \
  T(SECH)                 D(Monadic_scalar,          "cI",   posted)   /*  57 */ \
  T(COSECH)               D(Monadic_scalar,          "cJ",   posted)   /*  58 */ \
  T(ASINH)                D(Monadic_scalar,          "cK",   posted)   /*  59 */ \
  T(ACOSINH)              D(Monadic_scalar,          "cL",   posted)   /*  60 */ \
  T(ATANH)                D(Monadic_scalar,          "cM",   posted)   /*  61 */ \
  T(ACOTANH)              D(Monadic_scalar,          "cN",   posted)   /*  62 */ \
  T(ASECH)                D(Monadic_scalar,          "cO",   posted)   /*  63 */ \
  T(ACOSECH)              D(Monadic_scalar,          "sq",   posted)   /*  64 */ \
  T(SQUARE)               D(Monadic_scalar,          "cb",   posted)   /*  65 */ \
  T(CUBE)                 D(Monadic_scalar,          "sr",   posted)   /*  66 */ \
  T(SQRT)                 D(Monadic_scalar,          "cr",   posted)   /*  67 */ \
  T(CBRT)                 D(Monadic_scalar,          "p2",   posted)   /*  68 */ \
  T(POW2)                 D(Monadic_scalar,          "pe",   posted)   /*  69 */ \
  T(POWE)                 D(Monadic_scalar,          "p1",   posted)   /*  70 */ \
  T(POW10)                D(Monadic_scalar,          "ld",   posted)   /*  71 */ \
  T(LD)                   D(Monadic_scalar,          "lg",   posted)   /*  72 */ \
  T(LOG10)                D(Monadic_scalar,          "ot",   posted)   /*  73 */ \
  T(OUTPUT)               D(Monadic_non_scalar_sync, "pt",   posted)   /*  74 */ \
  T(PRINT)                D(Monadic_non_scalar_sync, "rd",   posted)   /*  75 */ \
  T(READ)                 D(Monadic_non_scalar,      "tr",   posted)   /*  76 */ \
  T(TEXTREAD)             D(Monadic_non_scalar,      "sv",   posted)   /*  77 */ \
  T(SAVE)                 D(Monadic_non_scalar_sync, "la",   posted)   /*  78 */ \
  T(LOAD)                 D(Monadic_non_scalar,      "ds",   posted)   /*  79 */ \
  T(DUMPSTACK)            D(Monadic_non_scalar_sync, "re",   posted)   /*  80 */ \
  T(REMEMBER)             D(Monadic_non_scalar_sync, "eA",   posted)   /*  81 */ \
  T(ENASCII)              D(Monadic_non_scalar_sync, "ec",   posted)   /*  82 */ \
  T(ENCAPSULATE)          D(Monadic_non_scalar_sync, "dA",   posted)   /*  83 */ \
  T(DEASCII)              D(Monadic_non_scalar_sync, "dc",   posted)   /*  84 */ \
  T(DECAPSULATE)          D(Monadic_non_scalar_sync, "`,",   posted)   /*  85 */ \
  T(RAVEL)                D(Monadic_non_scalar,      ",a",   never)    /*  86 */ \
  T(RAVELAXIS)            D(Monadic_non_scalar_sync, "tb",   never)    /*  87 */ \
  T(TABLE)                D(Monadic_non_scalar,      "en",   never)    /*  88 */ \
  T(ENCLOSE)              D(Monadic_non_scalar,      "em",   never)    /*  89 */ \
  T(ENCLOSEAXIS)          D(Monadic_non_scalar_sync, "di",   never)    /*  90 */ \
  T(DISCLOSE)             D(Monadic_non_scalar_sync, "dj",   never)    /*  91 */ \
  T(DISCLOSEAXIS)         D(Monadic_non_scalar_sync, "`1",   never)    /*  92 */ \
  T(FIRST)                D(Monadic_non_scalar_sync, "`r",   never)    /*  93 */ \
  T(REST)                 D(Monadic_non_scalar_sync, "`i",   never)    /*  94 */ \
  T(INTERVAL)             D(Monadic_non_scalar,      "`e",   posted)   /*  95 */ \
  T(ENLIST)               D(Monadic_non_scalar_sync, "gr",   never)    /*  96 */ \
  T(GROUP)                D(Dyadic_non_scalar,       "gu",   posted)   /*  97 */ \
  T(GRADEUP)              D(Monadic_non_scalar_sync, "gd",   never)    /*  98 */ \
  T(GRADEDOWN)            D(Monadic_non_scalar_sync, "mi",   never)    /*  99 */ \
  T(MATRIXINVERSE)        D(Monadic_non_scalar_sync, "fm",   never)    /* 100 */ \
  T(FORMAT)               D(Monadic_non_scalar,      "as",   never)    /* 101 */ \
  T(ASSEMBLE)             D(Monadic_non_scalar_sync, "da",   posted)   /* 102 */ \
  T(DISASSEMBLE)          D(Monadic_non_scalar_sync, "mr",   posted)   /* 103 */ \
  T(MIRROR)               D(Monadic_non_scalar_sync, "rv",   posted)   /* 104 */ \
  T(REVERSE)              D(Monadic_non_scalar_sync, "rw",   never)    /* 105 */ \
  T(REVERSEAXIS)          D(Monadic_non_scalar_sync, "rx",   never)    /* 106 */ \
  T(REVERSELASTAXIS)      D(Monadic_non_scalar_sync, "tp",   never)    /* 107 */ \
  T(TRANSPOSE)            D(Monadic_non_scalar_sync, "sp",   never)    /* 108 */ \
  T(SHAPE)                D(Monadic_non_scalar,      "rk",   never)    /* 109 */ \
  T(RANK)                 D(Monadic_non_scalar,      "dt",   never)    /* 110 */ \
  T(DEPTH)                D(Monadic_non_scalar_sync, "sl",   never)    /* 111 */ \
  T(SLEEP)                D(Monadic_control,         "WT",   posted)   /* 112 */ \
  T(WAIT)                 D(Niladic_control,         "e!",   posted)   /* 113 */ \
  T(EXECUTE)              D(Monadic_control,         "l!",   never)    /* 114 */ \
  T(LOOP)                 D(Dyadic_control,          "r!",   posted)   /* 115 */ \
  T(RESULT)               D(Monadic_control,         "v!",   posted)   /* 116 */ \
  M(REEVAL, "REEVALUATE") D(Monadic_control,         "oP",   posted)   /* 117 */ \
  M(OPER, "OPERATOR")     D(Monadic_control,         "at",   posted)   /* 118 */ \
  T(AT)                   D(Monadic_control_sync,    "gt",   posted)   /* 119 */ \
  T(GET)                  D(Monadic_control,         "do",   posted)   /* 120 */ \
  T(DO)                   D(Monadic_control,         " +",   posted)   /* 121 */ \
  T(ADD)                  D(Dyadic_scalar,           " -",   posted)   /* 122 */ \
  T(SUBTRACT)             D(Dyadic_scalar,           " *",   posted)   /* 123 */ \
  T(MULTIPLY)             D(Dyadic_scalar,           " /",   posted)   /* 124 */ \
  T(DIVIDE)               D(Dyadic_scalar,           " |",   posted)   /* 125 */ \
  T(RESIDUE)              D(Dyadic_scalar,           "mn",   posted)   /* 126 */ \
  T(MINIMUM)              D(Dyadic_scalar,           "mx",   posted)   /* 127 */ \
  T(MAXIMUM)              D(Dyadic_scalar,           "**",   posted)   /* 128 */ \
  T(POWER)                D(Dyadic_scalar,           " l",   posted)   /* 129 */ \
  T(LOGARITHM)            D(Dyadic_scalar,           " c",   posted)   /* 130 */ \
  T(CIRCULAR)             D(Dyadic_scalar,           " !",   posted)   /* 131 */ \
  T(BINOMIAL)             D(Dyadic_scalar,           " ^",   posted)   /* 132 */ \
  T(AND)                  D(Dyadic_scalar,           " v",   posted)   /* 133 */ \
  T(OR)                   D(Dyadic_scalar,           "~^",   posted)   /* 134 */ \
  T(NAND)                 D(Dyadic_scalar,           "~v",   posted)   /* 135 */ \
  T(NOR)                  D(Dyadic_scalar,           "!^",   posted)   /* 136 */ \
  T(STRONGAND)            D(Dyadic_scalar,           "!v",   posted)   /* 137 */ \
  T(STRONGOR)             D(Dyadic_scalar,           "!n",   posted)   /* 138 */ \
  T(STRONGNAND)           D(Dyadic_scalar,           "!m",   posted)   /* 139 */ \
  T(STRONGNOR)            D(Dyadic_scalar,           "==",   posted)   /* 140 */ \
  T(IDENTICAL)            D(Dyadic_scalar,           "~=",   posted)   /* 141 */ \
  T(NOTIDENTICAL)         D(Dyadic_scalar,           " <",   posted)   /* 142 */ \
  T(LESS)                 D(Dyadic_scalar,           "~>",   posted)   /* 143 */ \
  T(NOTGREATER)           D(Dyadic_scalar,           " =",   posted)   /* 144 */ \
  T(EQUIVALENT)           D(Dyadic_scalar,           "~<",   posted)   /* 145 */ \
  T(NOTLESS)              D(Dyadic_scalar,           " >",   posted)   /* 146 */ \
  T(GREATER)              D(Dyadic_scalar,           "n=",   posted)   /* 147 */ \
  T(NOTEQUIVALENT)        D(Dyadic_scalar,           "wt",   posted)   /* 148 */ \
  T(WRITE)                D(Dyadic_non_scalar_sync,  "ad",   posted)   /* 149 */ \
  T(APPEND)               D(Dyadic_non_scalar_sync,  "tw",   posted)   /* 150 */ \
  T(TEXTWRITE)            D(Dyadic_non_scalar_sync,  "ta",   posted)   /* 151 */ \
  T(TEXTAPPEND)           D(Dyadic_non_scalar_sync,  "FO",   posted)   /* 152 */ \
  T(OPEN)                 D(Dyadic_non_scalar,       "FC",   posted)   /* 153 */ \
  T(CLOSE)                D(Monadic_non_scalar_sync, "FI",   posted)   /* 154 */ \
  T(DATAIN)               D(Dyadic_non_scalar,       "FW",   posted)   /* 155 */ \
  T(DATAOUT)              D(Dyadic_non_scalar_sync,  "FS",   posted)   /* 156 */ \
  T(SEEK)                 D(Dyadic_non_scalar,       "FR",   posted)   /* 157 */ \
  T(REWIND)               D(Monadic_non_scalar,      "SD",   posted)   /* 158 */ \
  T(STREAMEDIT)           D(Dyadic_non_scalar_sync,  " r",   posted)   /* 159 */ \
  T(RESHAPE)              D(Dyadic_non_scalar_sync,  " ,",   never)    /* 160 */ \
  T(CATENATE)             D(Dyadic_non_scalar_sync,  ",a",   never)    /* 161 */ \
  T(CATENATEAXIS)         D(Dyadic_non_scalar_sync,  ",b",   never)    /* 162 */ \
  T(CATENATELASTAXIS)     D(Dyadic_non_scalar_sync,  "lm",   never)    /* 163 */ \
  T(LAMINATE)             D(Dyadic_non_scalar_sync,  "pT",   never)    /* 164 */ \
  T(PARTITION)            D(Dyadic_non_scalar_sync,  "pu",   never)    /* 165 */ \
  T(PARTITIONAXIS)        D(Dyadic_non_scalar_sync,  "pk",   never)    /* 166 */ \
  T(PICK)                 D(Dyadic_non_scalar_sync,  "dp",   never)    /* 167 */ \
  T(DROP)                 D(Dyadic_non_scalar_sync,  "dq",   never)    /* 168 */ \
  T(DROPAXIS)             D(Dyadic_non_scalar_sync,  "tk",   never)    /* 169 */ \
  T(TAKE)                 D(Dyadic_non_scalar_sync,  "tl",   never)    /* 170 */ \
  T(TAKEAXIS)             D(Dyadic_non_scalar_sync,  "wh",   never)    /* 171 */ \
  T(WITHOUT)              D(Dyadic_non_scalar_sync,  "io",   never)    /* 172 */ \
  T(INDEXOF)              D(Dyadic_non_scalar_sync,  "mm",   never)    /* 173 */ \
  T(MEMBER)               D(Dyadic_non_scalar_sync,  "gc",   never)    /* 174 */ \
  T(GRADEUPCOLLATING)     D(Dyadic_non_scalar_sync,  "gD",   never)    /* 175 */ \
  T(GRADEDOWNCOLLATING)   D(Dyadic_non_scalar_sync,  "x?",   never)    /* 176 */ \
  T(DEAL)                 D(Dyadic_non_scalar_sync,  "fd",   never)    /* 177 */ \
  T(FIND)                 D(Dyadic_non_scalar_sync,  "ed",   never)    /* 178 */ \
  T(ENCODE)               D(Dyadic_non_scalar_sync,  "dd",   never)    /* 179 */ \
  T(DECODE)               D(Dyadic_non_scalar_sync,  "md",   never)    /* 180 */ \
  T(MATRIXDIVIDE)         D(Dyadic_non_scalar_sync,  "ma",   never)    /* 181 */ \
  T(MATCH)                D(Dyadic_non_scalar_sync,  "ff",   never)    /* 182 */ \
  T(FORMATSPECIFIED)      D(Dyadic_non_scalar_sync,  "ig",   never)    /* 183 */ \
  T(INDEXED)              D(Dyadic_non_scalar,       "ih",   never)    /* 184 */ \
  T(INDEXEDAXIS)          D(Dyadic_non_scalar,       "ix",   never)    /* 185 */ \
  T(INDEX)                D(Dyadic_non_scalar,       "iy",   never)    /* 186 */ \
  T(INDEXAXIS)            D(Dyadic_non_scalar,       "ex",   never)    /* 187 */ \
  T(EXPAND)               D(Dyadic_non_scalar_sync,  "ey",   never)    /* 188 */ \
  T(EXPANDAXIS)           D(Dyadic_non_scalar_sync,  "ez",   never)    /* 189 */ \
  T(EXPANDLASTAXIS)       D(Dyadic_non_scalar_sync,  "op",   never)    /* 190 */ \
  T(OUTERPRODUCT)         D(Dyadic_non_scalar_sync,  "ip",   posted)   /* 191 */ \
  T(INNERPRODUCT)         D(Dyadic_non_scalar_sync,  "\\\\", never)    /* 192 */ \
  T(SCAN)                 D(Monadic_non_scalar_sync, "\\a",  posted)   /* 193 */ \
  T(SCANAXIS)             D(Dyadic_non_scalar_sync,  "\\l",  posted)   /* 194 */ \
  T(SCANLASTAXIS)         D(Monadic_non_scalar_sync, "//",   posted)   /* 195 */ \
  T(REDUCE)               D(Monadic_non_scalar_sync, "/a",   posted)   /* 196 */ \
  T(REDUCEAXIS)           D(Dyadic_non_scalar_sync,  "/l",   posted)   /* 197 */ \
  T(REDUCELASTAXIS)       D(Monadic_non_scalar_sync, "/n",   posted)   /* 198 */ \
  T(REDUCENWISE)          D(Dyadic_non_scalar_sync,  "/m",   posted)   /* 199 */ \
  T(REDUCENWISEAXIS)      D(Dyadic_non_scalar_sync,  "/o",   posted)   /* 200 */ \
  T(REDUCENWISELASTAXIS)  D(Dyadic_non_scalar_sync,  "qq",   posted)   /* 201 */ \
  T(COMPRESS)             D(Dyadic_non_scalar_sync,  "qa",   posted)   /* 202 */ \
  T(COMPRESSAXIS)         D(Dyadic_non_scalar_sync,  "ql",   posted)   /* 203 */ \
  T(COMPRESSLASTAXIS)     D(Dyadic_non_scalar_sync,  "/p",   posted)   /* 204 */ \
  T(REPLICATE)            D(Dyadic_non_scalar_sync,  "/q",   never)    /* 205 */ \
  T(REPLICATEAXIS)        D(Dyadic_non_scalar_sync,  "/r",   never)    /* 206 */ \
  T(REPLICATELASTAXIS)    D(Dyadic_non_scalar_sync,  "ro",   never)    /* 207 */ \
  T(ROTATE)               D(Dyadic_non_scalar_sync,  "rp",   never)    /* 208 */ \
  T(ROTATEAXIS)           D(Dyadic_non_scalar_sync,  "rq",   never)    /* 209 */ \
  T(ROTATELASTAXIS)       D(Dyadic_non_scalar_sync,  "tg",   never)    /* 210 */ \
  T(TRANSPOSEGENERAL)     D(Dyadic_non_scalar_sync,  "it",   never)    /* 211 */ \
  T(INTRODUCE)            D(Triadic_non_scalar,      "et",   posted)   /* 212 */ \
  T(EXTRODUCE)            D(Triadic_non_scalar,      "ms",   posted)   /* 213 */ \
  T(MASK)                 D(Triadic_control,         "ea",   posted)   /* 214 */ \
  T(EACH)                 D(Dyadic_control,          "ct",   posted)   /* 215 */ \
  T(CONTEXT)              D(Neadic_control,          "aS",   posted)   /* 216 */ \
  T(ASSIGN)               D(Dyadic_control_sync,     "st",   never)    /* 217 */ \
  T(SET)                  D(Dyadic_control_sync,     "fo",   never)    /* 218 */ \
  T(FORGET)               D(Monadic_control_sync,    "if",   posted)   /* 219 */ \
  T(IF)                   D(Dyadic_control,          "cl",   never)    /* 220 */ \
  T(CLEAR)                D(Neadic_control_sync,     "dC",   posted)   /* 221 */ \
  T(DISCARD)              D(Neadic_control_sync,     "ri",   never)    /* 222 */ \
  T(RIGHT)                D(Neadic_control_sync,     "sw",   never)    /* 223 */ \
  T(SWAP)                 D(Neadic_control_sync,     "mk",   never)    /* 224 */ \
  T(MARK)                 D(Neadic_control_sync,     "Ct",   posted)   /* 225 */ \
  T(COLLECT)              D(Neadic_control_sync,     "Ds",   posted)   /* 226 */ \
  T(DISPERSE)             D(Neadic_control,          "ts",   posted)   /* 227 */ \
  T(COUNTSTACK)           D(Neadic_control,          "tt",   posted)   /* 228 */ \
  T(COUNTTOMARK)          D(Neadic_control,          "cm",   posted)   /* 229 */ \
  T(CLEARTOMARK)          D(Neadic_control_sync,     "dI",   posted)   /* 230 */ \
  T(DIP)                  D(Dyadic_control,          "DI",   posted)   /* 231 */ \
  T(DEEP)                 D(Triadic_control,         "PI",   posted)   /* 232 */ \
  T(PEEK)                 D(Monadic_control_sync,    "PO",   posted)   /* 233 */ \
  T(POKE)                 D(Dyadic_control_sync,     "go",   posted)   /* 234 */ \
  T(GOTO)                 D(Monadic_control,         "jp",   never)    /* 235 */ \
  T(JUMP)                 D(Monadic_control,         "ch",   never)    /* 236 */ \
  T(CHECK)                D(Monadic_control,         "wp",   never)    /* 237 */ \
  T(WIPE)                 D(Niladic_control_sync,    "dl",   posted)   /* 238 */ \
  T(DUPLICATE)            D(Monadic_control_sync,    "rt",   never)    /* 239 */ \
  T(RETURN)               D(Niladic_control,         "yi",   never)    /* 240 */ \
  T(YIELD)                D(Niladic_control,         "yt",   posted)   /* 241 */ \
  T(YIELDTO)              D(Monadic_control,         "; ",   posted)   /* 242 */ \
  T(FUNCTIONEND)          D(Niladic_control,         "||",   posted)   /* 243 */ \
  T(PARALLEL)             D(Monadic_control_sync,    "!|",   posted)   /* 244 */ \
  T(SERIAL)               D(Monadic_control,         "!!",   posted)   /* 245 */ \
  T(OPTIMISED)            D(Tetradic_control_sync,   "--",   posted)   /* 246 */ \
  T(NOOP)                 D(Niladic_control,         "pF",   never)    /* 247 */ \
  T(PREFIX)               D(Niladic_control,         "iF",   posted)   /* 248 */ \
  T(INFIX)                D(Niladic_control,         "  ",   posted)   /* 249 */ \
  T(TRACE)                D(Neadic_special,          "  ",   posted)   /* 250 */ \
  T(STEP)                 D(Neadic_special_sync,     "  ",   posted)   /* 251 */ \
  T(RUN)                  D(Neadic_special,          "ED",   posted)   /* 252 */ \
  T(EDIT)                 D(Neadic_control_sync,     "CA",   posted)   /* 253 */ \
  T(CALL)                 D(Neadic_control_sync,     "OF",   posted)   /* 254 */ \
  T(ENDPROCESS)           D(Neadic_control_sync,     "oo",   posted)   /* 255 */ \
  T(WRAP)                 D(Modifier,                "ii",   posted)   /* 256 */ \
  T(REFLECT)              D(Modifier,                "xx",   posted)   /* 257 */ \
  T(EXACT)                D(Modifier,                "?y",   posted)   /* 258 */ \
  T(IF_YES)               D(Modifier,                "?n",   never)    /* 259 */ \
  T(IF_NO)                D(Modifier,                "__",   never)    /* 260 */ \
  T(BASIC)                D(Modifier,                "^^",   posted)   /* 261 */ \
  T(PREVIOUS)             D(Modifier,                "ss",   posted)   /* 262 */ \
  T(SMALL)                D(Modifier,                "ll",   posted)   /* 263 */ \
  T(LARGE)                D(Modifier,                "\0\0", posted)   /* 264 */ \
  T(SGIG)                 D(Neadic_control,          "\0\0", posted)   /* 265 */ \
  T(SAIG)                 D(Neadic_control,          "\0\0", posted)   /* 266 */ \
  T(SAIL)                 D(Neadic_control,          "\0\0", posted)   /* 267 */ \
  T(SLIL)                 D(Neadic_control,          "\0\0", posted)   /* 268 */ \
  M(END_OF_TOKENS, "")    D(Neadic_control,          "\0\0", posted)   /* 269 */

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
extern const uint16_t Types[CODES];

// The two key characters of every code, indexed by the code itself (code
// 122, ADD, has " -"). Each word's two bytes in memory order are the
// characters in reading order.
extern const uint16_t Addressnames[TOKEN_CODES];

// Whether a worker given this code has nothing to do: no poster ever posts
// it. Any other code that reaches a worker without a slice is a fault (993).
// Codes past the table are not among them.
extern const bool Never_posted[TOKEN_CODES];
inline bool never_posted(uint16_t code) { return code < TOKEN_CODES && Never_posted[code]; }

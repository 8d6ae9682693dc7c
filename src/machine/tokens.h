// The instruction set: one numbering of codes, with the mnemonic of each.
// An instruction cell carries its code in `verb` and a modifier code in
// `adverb`.
#pragma once

#include <cstddef>
#include <cstdint>

// Every code in order: T(name) when the mnemonic is the name,
// M(name, mnemonic) when it differs. The enumeration and `Instructions` are
// both made from this one list.
#define TAMRIN_TOKENS(T, M) \
  T(NIHIL)                               /*   0 */ \
  T(INPUT)                               /*   1 */ \
  T(QUOTEDIN)                            /*   2 */ \
  T(TIME)                                /*   3 */ \
  T(VARIABLES)                           /*   4 */ \
  T(FUNCTIONS)                           /*   5 */ \
  T(POSITION)                            /*   6 */ \
  T(CONJUGATE)                           /*   7 */ \
  T(NEGATIVE)                            /*   8 */ \
  T(SIGNUM)                              /*   9 */ \
  T(DIRECTION)                           /*  10 */ \
  T(RECIPROCAL)                          /*  11 */ \
  T(MAGNITUDE)                           /*  12 */ \
  T(BINARY)                              /*  13 */ \
  T(NUMBER)                              /*  14 */ \
  T(POLAR)                               /*  15 */ \
  T(DEG)                                 /*  16 */ \
  T(RAD)                                 /*  17 */ \
  T(CARTESIAN)                           /*  18 */ \
  T(FLOOR)                               /*  19 */ \
  T(CEILING)                             /*  20 */ \
  T(TRUNCATE)                            /*  21 */ \
  T(EXPONENTIAL)                         /*  22 */ \
  T(NATURALLOG)                          /*  23 */ \
  T(PITIMES)                             /*  24 */ \
  T(FACTORIAL)                           /*  25 */ \
  T(NOT)                                 /*  26 */ \
  T(BOOLEAN)                             /*  27 */ \
  T(LOGICAL)                             /*  28 */ \
  T(PROBABLY)                            /*  29 */ \
  T(CONTRADICTION)                       /*  30 */ \
  T(ISBOOLEAN)                           /*  31 */ \
  T(ISLOGICAL)                           /*  32 */ \
  T(ISBINARY)                            /*  33 */ \
  T(ISNUMBER)                            /*  34 */ \
  T(ISCARTESIAN)                         /*  35 */ \
  T(ISPOLAR)                             /*  36 */ \
  T(SEED)                                /*  37 */ \
  T(RANDOMISE)                           /*  38 */ \
  T(ROLL)                                /*  39 */ \
  T(RANDOM)                              /*  40 */ \
  T(SIN)                                 /*  41 */ \
  T(COSIN)                               /*  42 */ \
  T(TAN)                                 /*  43 */ \
  T(COTAN)                               /*  44 */ \
  M(SECANS, "SEC")                       /*  45 */ \
  T(COSEC)                               /*  46 */ \
  T(ASIN)                                /*  47 */ \
  T(ACOSIN)                              /*  48 */ \
  T(ATAN)                                /*  49 */ \
  T(ACOTAN)                              /*  50 */ \
  T(ASEC)                                /*  51 */ \
  T(ACOSEC)                              /*  52 */ \
  T(SINH)                                /*  53 */ \
  T(COSINH)                              /*  54 */ \
  T(TANH)                                /*  55 */ \
  T(COTANH)                              /*  56 */ \
  T(SECH)                                /*  57 */ \
  T(COSECH)                              /*  58 */ \
  T(ASINH)                               /*  59 */ \
  T(ACOSINH)                             /*  60 */ \
  T(ATANH)                               /*  61 */ \
  T(ACOTANH)                             /*  62 */ \
  T(ASECH)                               /*  63 */ \
  T(ACOSECH)                             /*  64 */ \
  T(SQUARE)                              /*  65 */ \
  T(CUBE)                                /*  66 */ \
  T(SQRT)                                /*  67 */ \
  T(CBRT)                                /*  68 */ \
  T(POW2)                                /*  69 */ \
  T(POWE)                                /*  70 */ \
  T(POW10)                               /*  71 */ \
  T(LD)                                  /*  72 */ \
  T(LOG10)                               /*  73 */ \
  T(OUTPUT)                              /*  74 */ \
  T(PRINT)                               /*  75 */ \
  T(READ)                                /*  76 */ \
  T(TEXTREAD)                            /*  77 */ \
  T(SAVE)                                /*  78 */ \
  T(LOAD)                                /*  79 */ \
  T(DUMPSTACK)                           /*  80 */ \
  T(REMEMBER)                            /*  81 */ \
  T(ENASCII)                             /*  82 */ \
  T(ENCAPSULATE)                         /*  83 */ \
  T(DEASCII)                             /*  84 */ \
  T(DECAPSULATE)                         /*  85 */ \
  T(RAVEL)                               /*  86 */ \
  T(RAVELAXIS)                           /*  87 */ \
  T(TABLE)                               /*  88 */ \
  T(ENCLOSE)                             /*  89 */ \
  T(ENCLOSEAXIS)                         /*  90 */ \
  T(DISCLOSE)                            /*  91 */ \
  T(DISCLOSEAXIS)                        /*  92 */ \
  T(FIRST)                               /*  93 */ \
  T(REST)                                /*  94 */ \
  T(INTERVAL)                            /*  95 */ \
  T(ENLIST)                              /*  96 */ \
  T(GROUP)                               /*  97 */ \
  T(GRADEUP)                             /*  98 */ \
  T(GRADEDOWN)                           /*  99 */ \
  T(MATRIXINVERSE)                       /* 100 */ \
  T(FORMAT)                              /* 101 */ \
  T(ASSEMBLE)                            /* 102 */ \
  T(DISASSEMBLE)                         /* 103 */ \
  T(MIRROR)                              /* 104 */ \
  T(REVERSE)                             /* 105 */ \
  T(REVERSEAXIS)                         /* 106 */ \
  T(REVERSELASTAXIS)                     /* 107 */ \
  T(TRANSPOSE)                           /* 108 */ \
  T(SHAPE)                               /* 109 */ \
  T(RANK)                                /* 110 */ \
  T(DEPTH)                               /* 111 */ \
  T(SLEEP)                               /* 112 */ \
  T(WAIT)                                /* 113 */ \
  T(EXECUTE)                             /* 114 */ \
  T(LOOP)                                /* 115 */ \
  T(RESULT)                              /* 116 */ \
  M(REEVAL, "REEVALUATE")                /* 117 */ \
  M(OPER, "OPERATOR")                    /* 118 */ \
  T(AT)                                  /* 119 */ \
  T(GET)                                 /* 120 */ \
  T(DO)                                  /* 121 */ \
  T(ADD)                                 /* 122 */ \
  T(SUBTRACT)                            /* 123 */ \
  T(MULTIPLY)                            /* 124 */ \
  T(DIVIDE)                              /* 125 */ \
  T(RESIDUE)                             /* 126 */ \
  T(MINIMUM)                             /* 127 */ \
  T(MAXIMUM)                             /* 128 */ \
  T(POWER)                               /* 129 */ \
  T(LOGARITHM)                           /* 130 */ \
  T(CIRCULAR)                            /* 131 */ \
  T(BINOMIAL)                            /* 132 */ \
  T(AND)                                 /* 133 */ \
  T(OR)                                  /* 134 */ \
  T(NAND)                                /* 135 */ \
  T(NOR)                                 /* 136 */ \
  T(STRONGAND)                           /* 137 */ \
  T(STRONGOR)                            /* 138 */ \
  T(STRONGNAND)                          /* 139 */ \
  T(STRONGNOR)                           /* 140 */ \
  T(IDENTICAL)                           /* 141 */ \
  T(NOTIDENTICAL)                        /* 142 */ \
  T(LESS)                                /* 143 */ \
  T(NOTGREATER)                          /* 144 */ \
  T(EQUIVALENT)                          /* 145 */ \
  T(NOTLESS)                             /* 146 */ \
  T(GREATER)                             /* 147 */ \
  T(NOTEQUIVALENT)                       /* 148 */ \
  T(WRITE)                               /* 149 */ \
  T(APPEND)                              /* 150 */ \
  T(TEXTWRITE)                           /* 151 */ \
  T(TEXTAPPEND)                          /* 152 */ \
  T(OPEN)                                /* 153 */ \
  T(CLOSE)                               /* 154 */ \
  T(DATAIN)                              /* 155 */ \
  T(DATAOUT)                             /* 156 */ \
  T(SEEK)                                /* 157 */ \
  T(REWIND)                              /* 158 */ \
  T(STREAMEDIT)                          /* 159 */ \
  T(RESHAPE)                             /* 160 */ \
  T(CATENATE)                            /* 161 */ \
  T(CATENATEAXIS)                        /* 162 */ \
  T(CATENATELASTAXIS)                    /* 163 */ \
  T(LAMINATE)                            /* 164 */ \
  T(PARTITION)                           /* 165 */ \
  T(PARTITIONAXIS)                       /* 166 */ \
  T(PICK)                                /* 167 */ \
  T(DROP)                                /* 168 */ \
  T(DROPAXIS)                            /* 169 */ \
  T(TAKE)                                /* 170 */ \
  T(TAKEAXIS)                            /* 171 */ \
  T(WITHOUT)                             /* 172 */ \
  T(INDEXOF)                             /* 173 */ \
  T(MEMBER)                              /* 174 */ \
  T(GRADEUPCOLLATING)                    /* 175 */ \
  T(GRADEDOWNCOLLATING)                  /* 176 */ \
  T(DEAL)                                /* 177 */ \
  T(FIND)                                /* 178 */ \
  T(ENCODE)                              /* 179 */ \
  T(DECODE)                              /* 180 */ \
  T(MATRIXDIVIDE)                        /* 181 */ \
  T(MATCH)                               /* 182 */ \
  T(FORMATSPECIFIED)                     /* 183 */ \
  T(INDEXED)                             /* 184 */ \
  T(INDEXEDAXIS)                         /* 185 */ \
  T(INDEX)                               /* 186 */ \
  T(INDEXAXIS)                           /* 187 */ \
  T(EXPAND)                              /* 188 */ \
  T(EXPANDAXIS)                          /* 189 */ \
  T(EXPANDLASTAXIS)                      /* 190 */ \
  T(OUTERPRODUCT)                        /* 191 */ \
  T(INNERPRODUCT)                        /* 192 */ \
  T(SCAN)                                /* 193 */ \
  T(SCANAXIS)                            /* 194 */ \
  T(SCANLASTAXIS)                        /* 195 */ \
  T(REDUCE)                              /* 196 */ \
  T(REDUCEAXIS)                          /* 197 */ \
  T(REDUCELASTAXIS)                      /* 198 */ \
  T(REDUCENWISE)                         /* 199 */ \
  T(REDUCENWISEAXIS)                     /* 200 */ \
  T(REDUCENWISELASTAXIS)                 /* 201 */ \
  T(COMPRESS)                            /* 202 */ \
  T(COMPRESSAXIS)                        /* 203 */ \
  T(COMPRESSLASTAXIS)                    /* 204 */ \
  T(REPLICATE)                           /* 205 */ \
  T(REPLICATEAXIS)                       /* 206 */ \
  T(REPLICATELASTAXIS)                   /* 207 */ \
  T(ROTATE)                              /* 208 */ \
  T(ROTATEAXIS)                          /* 209 */ \
  T(ROTATELASTAXIS)                      /* 210 */ \
  T(TRANSPOSEGENERAL)                    /* 211 */ \
  T(INTRODUCE)                           /* 212 */ \
  T(EXTRODUCE)                           /* 213 */ \
  T(MASK)                                /* 214 */ \
  T(EACH)                                /* 215 */ \
  T(CONTEXT)                             /* 216 */ \
  T(ASSIGN)                              /* 217 */ \
  T(SET)                                 /* 218 */ \
  T(FORGET)                              /* 219 */ \
  T(IF)                                  /* 220 */ \
  T(CLEAR)                               /* 221 */ \
  T(DISCARD)                             /* 222 */ \
  T(RIGHT)                               /* 223 */ \
  T(SWAP)                                /* 224 */ \
  T(MARK)                                /* 225 */ \
  T(COLLECT)                             /* 226 */ \
  T(DISPERSE)                            /* 227 */ \
  T(COUNTSTACK)                          /* 228 */ \
  T(COUNTTOMARK)                         /* 229 */ \
  T(CLEARTOMARK)                         /* 230 */ \
  T(DIP)                                 /* 231 */ \
  T(DEEP)                                /* 232 */ \
  T(PEEK)                                /* 233 */ \
  T(POKE)                                /* 234 */ \
  T(GOTO)                                /* 235 */ \
  T(JUMP)                                /* 236 */ \
  T(CHECK)                               /* 237 */ \
  T(WIPE)                                /* 238 */ \
  T(DUPLICATE)                           /* 239 */ \
  T(RETURN)                              /* 240 */ \
  T(YIELD)                               /* 241 */ \
  T(YIELDTO)                             /* 242 */ \
  T(FUNCTIONEND)                         /* 243 */ \
  T(PARALLEL)                            /* 244 */ \
  T(SERIAL)                              /* 245 */ \
  T(OPTIMISED)                           /* 246 */ \
  T(NOOP)                                /* 247 */ \
  T(PREFIX)                              /* 248 */ \
  T(INFIX)                               /* 249 */ \
  T(TRACE)                               /* 250 */ \
  T(STEP)                                /* 251 */ \
  T(RUN)                                 /* 252 */ \
  T(EDIT)                                /* 253 */ \
  T(CALL)                                /* 254 */ \
  T(ENDPROCESS)                          /* 255 */ \
  T(WRAP)                                /* 256 */ \
  T(REFLECT)                             /* 257 */ \
  T(EXACT)                               /* 258 */ \
  T(IF_YES)                              /* 259 */ \
  T(IF_NO)                               /* 260 */ \
  T(BASIC)                               /* 261 */ \
  T(PREVIOUS)                            /* 262 */ \
  T(SMALL)                               /* 263 */ \
  T(LARGE)                               /* 264 */ \
  T(SGIG)                                /* 265 */ \
  T(SAIG)                                /* 266 */ \
  T(SAIL)                                /* 267 */ \
  T(SLIL)                                /* 268 */ \
  M(END_OF_TOKENS, "")                   /* 269 */

// The codes run without a gap from NIHIL, 0, to END_OF_TOKENS, 269, so a code can index an array
// directly, as it does in `Instructions`. The underlying type is fixed at 16 bits because the
// codes from WRAP, 256, upwards do not fit in a byte; a variable or field that is to hold any code
// needs at least that width. The enumeration is unscoped: a code converts to an integer without a
// cast, and short names such as IF, DO, GET and SET land in the surrounding scope of each file
// that includes this header.
enum tokens : uint16_t {
// The list puts no commas between its entries, so the comma has to come from here: T(NIHIL)
// T(INPUT) becomes `NIHIL, INPUT,`. No value is written, so each code is one more than the entry
// before it. An entry inserted in the middle therefore raises the codes of those after it by one;
// placed before ADD, it would turn ADD from 122 into 123. The numbers in the list's comments are
// not read by the compiler and have to be kept in step by hand.
#define TAMRIN_TOKEN_CODE(name) name,
// The mnemonic is dropped here, since an enumerator needs the name alone; the table of texts does
// the reverse and keeps only the mnemonic. M(REEVAL, "REEVALUATE") thus gives the enumerator
// REEVAL with the value 117, and row 117 of `Instructions` reads REEVALUATE. Both forms must yield
// exactly one enumerator, or the codes that follow would no longer match their rows.
#define TAMRIN_TOKEN_CODE_M(name, mnemonic) name,
  // The expansion ends with the comma after END_OF_TOKENS, which is what lets the group names
  // follow in the same enumeration. Those names are given explicit values, so they are second
  // names of existing codes and add none of their own. END_OF_TOKENS must remain the last entry of
  // the list: TOKEN_CODES is computed from it, and an entry placed after it would have a code
  // beyond the counted range.
  TAMRIN_TOKENS(TAMRIN_TOKEN_CODE, TAMRIN_TOKEN_CODE_M)
#undef TAMRIN_TOKEN_CODE
#undef TAMRIN_TOKEN_CODE_M

  // The first code of each group. Names only: the class of an instruction
  // always comes from `Types`.
  NILADIC = INPUT,
  // POSITION is 6, which leaves the codes 1 to 5, INPUT to FUNCTIONS, under the group before;
  // NIHIL, 0, precedes the first group. This group has 68 codes, from 6 to LOG10 at 73. Being
  // equal to POSITION, the name cannot stand beside it as a second case label in one switch; the
  // same holds for each group name and its first code.
  MONADIC_SCALAR = POSITION,
  // From 74 to 121, DO, 48 codes. The start is tied to the name OUTPUT and not to the number, so
  // it follows when entries are added further up. A new code put directly before OUTPUT would
  // count with the group above; to open this group instead, it would have to be named here.
  MONADIC_NON_SCALAR = OUTPUT,
  // From 122 to 148, NOTEQUIVALENT, 27 codes: the arithmetic ones come first, from ADD to BINOMIAL
  // at 132, then the logical ones from AND, 133, to STRONGNOR, 140, and the comparisons from
  // IDENTICAL, 141, onwards.
  DYADIC_SCALAR = ADD,
  // From 149 to 211, TRANSPOSEGENERAL, 63 codes. The end of a group is not stored anywhere in the
  // enumeration; it is one less than the start of the next, here INTRODUCE - 1 = 211. Moving the
  // start of one group therefore also moves the end of the one before it.
  DYADIC_NON_SCALAR = WRITE,
  // Two codes, INTRODUCE at 212 and EXTRODUCE at 213.
  TRIADIC_NON_SCALAR = INTRODUCE,
  // A group of one: MASK is 214, and the next group starts at 215. From here the control groups go
  // down in their number of operands, from triadic to niladic, whereas the groups before them go
  // up from niladic to triadic.
  TRIADIC_CONTROL = MASK,
  // From 215 to 234, POKE, 20 codes. Most of the codes whose names speak of the stack or of a mark
  // are here, such as COUNTSTACK, 228, and CLEARTOMARK, 230.
  DYADIC_CONTROL = EACH,
  // Five codes, from 235 to DUPLICATE at 239. Their order in the list is what places them here:
  // moving one past RETURN would change both its number and the group it falls under.
  MONADIC_CONTROL = GOTO,
  // From 240 to 255, ENDPROCESS, 16 codes. The last of them is also the largest code that an 8-bit
  // value can hold.
  NILADIC_CONTROL = RETURN,
  // From 256 to 268, SLIL, 13 codes; END_OF_TOKENS, 269, comes after them and closes the list. An
  // enumerator added below this one without a value would be 257 and so share the code of REFLECT.
  // A new code belongs in the token list, where it also gets its mnemonic.
  MODIFIER = WRAP,
};

// The number of codes, END_OF_TOKENS included.
constexpr std::size_t TOKEN_CODES = END_OF_TOKENS + 1;
// END_OF_TOKENS is 269, and 269 + 1 = 270. One entry more in the list makes the count 271 and
// stops the build until this number is changed too, which is the moment to look at whatever relies
// on the numbering. Only the count is checked: two entries that change places, or one removed
// while another is added, leave it at 270 and pass, although codes have moved. The mnemonic rows
// move with the codes, since both come from the same list; a number written out elsewhere does
// not.
static_assert(TOKEN_CODES == 270);

// The mnemonic of each code, in a field of 32 characters.
extern const char Instructions[TOKEN_CODES][32];

// The class table, and the prelude each class asks for.
#include "machine/classes.h"

#include "foundation/blocks.h"
#include "machine/coprocessor.h"

const uint16_t Types[CODES] = {
    Niladic_control,  // 0 NIHIL
    Niladic,  // 1 INPUT
    Niladic,  // 2 QUOTEDIN
    Niladic,  // 3 TIME
    Niladic,  // 4 VARIABLES
    Niladic,  // 5 FUNCTIONS
    Monadic_scalar,  // 6 POSITION
    Monadic_scalar,  // 7 CONJUGATE
    Monadic_scalar,  // 8 NEGATIVE
    Monadic_scalar,  // 9 SIGNUM
    Monadic_scalar,  // 10 DIRECTION
    Monadic_scalar,  // 11 RECIPROCAL
    Monadic_scalar,  // 12 MAGNITUDE
    Monadic_scalar,  // 13 BINARY
    Monadic_scalar,  // 14 NUMBER
    Monadic_scalar,  // 15 POLAR
    Monadic_scalar,  // 16 DEG
    Monadic_scalar,  // 17 RAD
    Monadic_scalar,  // 18 CARTESIAN
    Monadic_scalar,  // 19 FLOOR
    Monadic_scalar,  // 20 CEILING
    Monadic_scalar,  // 21 TRUNCATE
    Monadic_scalar,  // 22 EXPONENTIAL
    Monadic_scalar,  // 23 NATURALLOG
    Monadic_scalar,  // 24 PITIMES
    Monadic_scalar,  // 25 FACTORIAL
    Monadic_scalar,  // 26 NOT
    Monadic_scalar,  // 27 BOOLEAN
    Monadic_scalar,  // 28 LOGICAL
    Monadic_scalar,  // 29 PROBABLY
    Monadic_scalar,  // 30 CONTRADICTION
    Monadic_scalar,  // 31 ISBOOLEAN
    Monadic_scalar,  // 32 ISLOGICAL
    Monadic_scalar,  // 33 ISBINARY
    Monadic_scalar,  // 34 ISNUMBER
    Monadic_scalar,  // 35 ISCARTESIAN
    Monadic_scalar,  // 36 ISPOLAR
    Monadic_non_scalar,  // 37 SEED
    Niladic,  // 38 RANDOMISE
    Monadic_scalar,  // 39 ROLL
    Monadic_scalar,  // 40 RANDOM
    Monadic_scalar,  // 41 SIN
    Monadic_scalar,  // 42 COSIN
    Monadic_scalar,  // 43 TAN
    Monadic_scalar,  // 44 COTAN
    Monadic_scalar,  // 45 SECANS
    Monadic_scalar,  // 46 COSEC
    Monadic_scalar,  // 47 ASIN
    Monadic_scalar,  // 48 ACOSIN
    Monadic_scalar,  // 49 ATAN
    Monadic_scalar,  // 50 ACOTAN
    Monadic_scalar,  // 51 ASEC
    Monadic_scalar,  // 52 ACOSEC
    Monadic_scalar,  // 53 SINH
    Monadic_scalar,  // 54 COSINH
    Monadic_scalar,  // 55 TANH
    Monadic_scalar,  // 56 COTANH
    Monadic_scalar,  // 57 SECH
    Monadic_scalar,  // 58 COSECH
    Monadic_scalar,  // 59 ASINH
    Monadic_scalar,  // 60 ACOSINH
    Monadic_scalar,  // 61 ATANH
    Monadic_scalar,  // 62 ACOTANH
    Monadic_scalar,  // 63 ASECH
    Monadic_scalar,  // 64 ACOSECH
    Monadic_scalar,  // 65 SQUARE
    Monadic_scalar,  // 66 CUBE
    Monadic_scalar,  // 67 SQRT
    Monadic_scalar,  // 68 CBRT
    Monadic_scalar,  // 69 POW2
    Monadic_scalar,  // 70 POWE
    Monadic_scalar,  // 71 POW10
    Monadic_scalar,  // 72 LD
    Monadic_scalar,  // 73 LOG10
    Monadic_non_scalar_sync,  // 74 OUTPUT
    Monadic_non_scalar_sync,  // 75 PRINT
    Monadic_non_scalar,  // 76 READ
    Monadic_non_scalar,  // 77 TEXTREAD
    Monadic_non_scalar_sync,  // 78 SAVE
    Monadic_non_scalar,  // 79 LOAD
    Monadic_non_scalar_sync,  // 80 DUMPSTACK
    Monadic_non_scalar_sync,  // 81 REMEMBER
    Monadic_non_scalar_sync,  // 82 ENASCII
    Monadic_non_scalar_sync,  // 83 ENCAPSULATE
    Monadic_non_scalar_sync,  // 84 DEASCII
    Monadic_non_scalar_sync,  // 85 DECAPSULATE
    Monadic_non_scalar,  // 86 RAVEL
    Monadic_non_scalar_sync,  // 87 RAVELAXIS
    Monadic_non_scalar,  // 88 TABLE
    Monadic_non_scalar,  // 89 ENCLOSE
    Monadic_non_scalar_sync,  // 90 ENCLOSEAXIS
    Monadic_non_scalar_sync,  // 91 DISCLOSE
    Monadic_non_scalar_sync,  // 92 DISCLOSEAXIS
    Monadic_non_scalar_sync,  // 93 FIRST
    Monadic_non_scalar_sync,  // 94 REST
    Monadic_non_scalar,  // 95 INTERVAL
    Monadic_non_scalar_sync,  // 96 ENLIST
    Dyadic_non_scalar,  // 97 GROUP
    Monadic_non_scalar_sync,  // 98 GRADEUP
    Monadic_non_scalar_sync,  // 99 GRADEDOWN
    Monadic_non_scalar_sync,  // 100 MATRIXINVERSE
    Monadic_non_scalar,  // 101 FORMAT
    Monadic_non_scalar_sync,  // 102 ASSEMBLE
    Monadic_non_scalar_sync,  // 103 DISASSEMBLE
    Monadic_non_scalar_sync,  // 104 MIRROR
    Monadic_non_scalar_sync,  // 105 REVERSE
    Monadic_non_scalar_sync,  // 106 REVERSEAXIS
    Monadic_non_scalar_sync,  // 107 REVERSELASTAXIS
    Monadic_non_scalar_sync,  // 108 TRANSPOSE
    Monadic_non_scalar,  // 109 SHAPE
    Monadic_non_scalar,  // 110 RANK
    Monadic_non_scalar_sync,  // 111 DEPTH
    Monadic_control,  // 112 SLEEP
    Niladic_control,  // 113 WAIT
    Monadic_control,  // 114 EXECUTE
    Dyadic_control,  // 115 LOOP
    Monadic_control,  // 116 RESULT
    Monadic_control,  // 117 REEVAL
    Monadic_control,  // 118 OPER
    Monadic_control_sync,  // 119 AT
    Monadic_control,  // 120 GET
    Monadic_control,  // 121 DO
    Dyadic_scalar,  // 122 ADD
    Dyadic_scalar,  // 123 SUBTRACT
    Dyadic_scalar,  // 124 MULTIPLY
    Dyadic_scalar,  // 125 DIVIDE
    Dyadic_scalar,  // 126 RESIDUE
    Dyadic_scalar,  // 127 MINIMUM
    Dyadic_scalar,  // 128 MAXIMUM
    Dyadic_scalar,  // 129 POWER
    Dyadic_scalar,  // 130 LOGARITHM
    Dyadic_scalar,  // 131 CIRCULAR
    Dyadic_scalar,  // 132 BINOMIAL
    Dyadic_scalar,  // 133 AND
    Dyadic_scalar,  // 134 OR
    Dyadic_scalar,  // 135 NAND
    Dyadic_scalar,  // 136 NOR
    Dyadic_scalar,  // 137 STRONGAND
    Dyadic_scalar,  // 138 STRONGOR
    Dyadic_scalar,  // 139 STRONGNAND
    Dyadic_scalar,  // 140 STRONGNOR
    Dyadic_scalar,  // 141 IDENTICAL
    Dyadic_scalar,  // 142 NOTIDENTICAL
    Dyadic_scalar,  // 143 LESS
    Dyadic_scalar,  // 144 NOTGREATER
    Dyadic_scalar,  // 145 EQUIVALENT
    Dyadic_scalar,  // 146 NOTLESS
    Dyadic_scalar,  // 147 GREATER
    Dyadic_scalar,  // 148 NOTEQUIVALENT
    Dyadic_non_scalar_sync,  // 149 WRITE
    Dyadic_non_scalar_sync,  // 150 APPEND
    Dyadic_non_scalar_sync,  // 151 TEXTWRITE
    Dyadic_non_scalar_sync,  // 152 TEXTAPPEND
    Dyadic_non_scalar,  // 153 OPEN
    Monadic_non_scalar_sync,  // 154 CLOSE
    Dyadic_non_scalar,  // 155 DATAIN
    Dyadic_non_scalar_sync,  // 156 DATAOUT
    Dyadic_non_scalar,  // 157 SEEK
    Monadic_non_scalar,  // 158 REWIND
    Dyadic_non_scalar_sync,  // 159 STREAMEDIT
    Dyadic_non_scalar_sync,  // 160 RESHAPE
    Dyadic_non_scalar_sync,  // 161 CATENATE
    Dyadic_non_scalar_sync,  // 162 CATENATEAXIS
    Dyadic_non_scalar_sync,  // 163 CATENATELASTAXIS
    Dyadic_non_scalar_sync,  // 164 LAMINATE
    Dyadic_non_scalar_sync,  // 165 PARTITION
    Dyadic_non_scalar_sync,  // 166 PARTITIONAXIS
    Dyadic_non_scalar_sync,  // 167 PICK
    Dyadic_non_scalar_sync,  // 168 DROP
    Dyadic_non_scalar_sync,  // 169 DROPAXIS
    Dyadic_non_scalar_sync,  // 170 TAKE
    Dyadic_non_scalar_sync,  // 171 TAKEAXIS
    Dyadic_non_scalar_sync,  // 172 WITHOUT
    Dyadic_non_scalar_sync,  // 173 INDEXOF
    Dyadic_non_scalar_sync,  // 174 MEMBER
    Dyadic_non_scalar_sync,  // 175 GRADEUPCOLLATING
    Dyadic_non_scalar_sync,  // 176 GRADEDOWNCOLLATING
    Dyadic_non_scalar_sync,  // 177 DEAL
    Dyadic_non_scalar_sync,  // 178 FIND
    Dyadic_non_scalar_sync,  // 179 ENCODE
    Dyadic_non_scalar_sync,  // 180 DECODE
    Dyadic_non_scalar_sync,  // 181 MATRIXDIVIDE
    Dyadic_non_scalar_sync,  // 182 MATCH
    Dyadic_non_scalar_sync,  // 183 FORMATSPECIFIED
    Dyadic_non_scalar,  // 184 INDEXED
    Dyadic_non_scalar,  // 185 INDEXEDAXIS
    Dyadic_non_scalar,  // 186 INDEX
    Dyadic_non_scalar,  // 187 INDEXAXIS
    Dyadic_non_scalar_sync,  // 188 EXPAND
    Dyadic_non_scalar_sync,  // 189 EXPANDAXIS
    Dyadic_non_scalar_sync,  // 190 EXPANDLASTAXIS
    Dyadic_non_scalar_sync,  // 191 OUTERPRODUCT
    Dyadic_non_scalar_sync,  // 192 INNERPRODUCT
    Monadic_non_scalar_sync,  // 193 SCAN
    Dyadic_non_scalar_sync,  // 194 SCANAXIS
    Monadic_non_scalar_sync,  // 195 SCANLASTAXIS
    Monadic_non_scalar_sync,  // 196 REDUCE
    Dyadic_non_scalar_sync,  // 197 REDUCEAXIS
    Monadic_non_scalar_sync,  // 198 REDUCELASTAXIS
    Dyadic_non_scalar_sync,  // 199 REDUCENWISE
    Dyadic_non_scalar_sync,  // 200 REDUCENWISEAXIS
    Dyadic_non_scalar_sync,  // 201 REDUCENWISELASTAXIS
    Dyadic_non_scalar_sync,  // 202 COMPRESS
    Dyadic_non_scalar_sync,  // 203 COMPRESSAXIS
    Dyadic_non_scalar_sync,  // 204 COMPRESSLASTAXIS
    Dyadic_non_scalar_sync,  // 205 REPLICATE
    Dyadic_non_scalar_sync,  // 206 REPLICATEAXIS
    Dyadic_non_scalar_sync,  // 207 REPLICATELASTAXIS
    Dyadic_non_scalar_sync,  // 208 ROTATE
    Dyadic_non_scalar_sync,  // 209 ROTATEAXIS
    Dyadic_non_scalar_sync,  // 210 ROTATELASTAXIS
    Dyadic_non_scalar_sync,  // 211 TRANSPOSEGENERAL
    Triadic_non_scalar,  // 212 INTRODUCE
    Triadic_non_scalar,  // 213 EXTRODUCE
    Triadic_control,  // 214 MASK
    Dyadic_control,  // 215 EACH
    Neadic_control,  // 216 CONTEXT
    Dyadic_control_sync,  // 217 ASSIGN
    Dyadic_control_sync,  // 218 SET
    Monadic_control_sync,  // 219 FORGET
    Dyadic_control,  // 220 IF
    Neadic_control_sync,  // 221 CLEAR
    Neadic_control_sync,  // 222 DISCARD
    Neadic_control_sync,  // 223 RIGHT
    Neadic_control_sync,  // 224 SWAP
    Neadic_control_sync,  // 225 MARK
    Neadic_control_sync,  // 226 COLLECT
    Neadic_control,  // 227 DISPERSE
    Neadic_control,  // 228 COUNTSTACK
    Neadic_control,  // 229 COUNTTOMARK
    Neadic_control_sync,  // 230 CLEARTOMARK
    Dyadic_control,  // 231 DIP
    Triadic_control,  // 232 DEEP
    Monadic_control_sync,  // 233 PEEK
    Dyadic_control_sync,  // 234 POKE
    Monadic_control,  // 235 GOTO
    Monadic_control,  // 236 JUMP
    Monadic_control,  // 237 CHECK
    Niladic_control_sync,  // 238 WIPE
    Monadic_control_sync,  // 239 DUPLICATE
    Niladic_control,  // 240 RETURN
    Niladic_control,  // 241 YIELD
    Monadic_control,  // 242 YIELDTO
    Niladic_control,  // 243 FUNCTIONEND
    Monadic_control_sync,  // 244 PARALLEL
    Monadic_control,  // 245 SERIAL
    Tetradic_control_sync,  // 246 OPTIMISED
    Niladic_control,  // 247 NOOP
    Niladic_control,  // 248 PREFIX
    Niladic_control,  // 249 INFIX
    Neadic_special,  // 250 TRACE
    Neadic_special_sync,  // 251 STEP
    Neadic_special,  // 252 RUN
    Neadic_control_sync,  // 253 EDIT
    Neadic_control_sync,  // 254 CALL
    Neadic_control_sync,  // 255 ENDPROCESS
    Modifier,  // 256 WRAP
    Modifier,  // 257 REFLECT
    Modifier,  // 258 EXACT
    Modifier,  // 259 IF_YES
    Modifier,  // 260 IF_NO
    Modifier,  // 261 BASIC
    Modifier,  // 262 PREVIOUS
    Modifier,  // 263 SMALL
    Modifier,  // 264 LARGE
    Neadic_control,  // 265 SGIG
    Neadic_control,  // 266 SAIG
    Neadic_control,  // 267 SAIL
    Neadic_control,  // 268 SLIL
    Neadic_control,  // 269 END_OF_TOKENS
};

namespace {

int required(uint16_t c) {
  switch (c) {
    case Monadic_scalar: case Monadic_scalar_sync: case Monadic_non_scalar:
    case Monadic_non_scalar_sync: case Monadic_control: case Monadic_control_sync:
      return 1;
    case Dyadic_scalar: case Dyadic_scalar_sync: case Dyadic_non_scalar:
    case Dyadic_non_scalar_sync: case Dyadic_control: case Dyadic_control_sync:
      return 2;
    case Triadic_non_scalar: case Triadic_non_scalar_sync: case Triadic_control:
    case Triadic_control_sync:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

bool prelude(run &r, outcome &result) {
  uint16_t v = r.cell->element.operator_.verb;
  uint16_t c = v < CODES ? Types[v] : uint16_t{Neadic_control};
  // The classes name the least that must be collected. An instruction that
  // moves or releases cells could still touch a pending job's values
  // without reading them, so any pending job is collected before every
  // instruction: a job overlaps only the pushes that follow its poster.
  wait_for_coprocessors();
  if (c > Triadic_control_sync) return true;
  int need = required(c);
  if (arguments_present(r) < need) {
    result = fail(r, 800);
    return false;
  }
  if (c == Monadic_scalar || c == Monadic_scalar_sync) {
    if (live_top->rank == OPERATOR) {
      result = fail(r, 200);
      return false;
    }
  }
  if (c == Dyadic_scalar || c == Dyadic_scalar_sync) {
    if (live_top->rank == OPERATOR || live_top[-1].rank == OPERATOR) {
      result = fail(r, 200);
      return false;
    }
    // An empty operand leaves the other one as the result.
    bool left_empty = (live_top[-1].type_details & ISEMPTY) != 0;
    bool right_empty = (live_top->type_details & ISEMPTY) != 0;
    if (right_empty) {
      dereferencepoint(live_top);
      --live_top;
      result = outcome::timed;
      return false;
    }
    if (left_empty) {
      dereferencepoint(live_top - 1);
      live_top[-1] = *live_top;
      --live_top;
      result = outcome::timed;
      return false;
    }
  }
  return true;
}

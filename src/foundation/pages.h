// The memory under the counted blocks: storage of a given length in bytes
// (the block's header included), from the heap, or, from MAPPED_BLOCK bytes
// on, a mapping of its own. What it promises:
//
// - Alignment. Storage starts on a 16-byte boundary, a mapping on a
//   huge-page boundary (2 MiB). A mapping keeps that phase when it grows,
//   moves or is joined, so that no move splits its huge pages (unless the
//   kernel refuses the aligned move).
// - Placing. A fresh mapping's pages are put in place as it is made, each
//   stretch on huge or small pages by what they cost at that moment; the
//   pages a resize adds only when its caller writes them all at once.
// - Contents. Zeroed storage reads 0, and so does what a resize adds unless
//   its caller fills it. Storage to fill may hold a freed block's bytes: it
//   is for a maker that writes every byte before any is read.
// - Kept mappings. A freed mapping is kept for the next large storage, since
//   this machine's host backs the kernel's fresh pages only at their first
//   touch: at most KEPT_MAPPINGS of them, within a bound in bytes
//   (keep_mappings). Storage longer than any kept mapping, and what a
//   resize adds for a caller that writes it all, take the pages of as many
//   as they need.
//   Any thread may keep or take one (each is one atomic word). A refusal by
//   the kernel, the heap or the new operator gives them all back, and the
//   heap's free pages, and is tried again, so that a refusal means the
//   memory is gone; and they go back before the interpreter waits for
//   input, so that an idle one holds none.
// - The heap. Storage below MAPPED_BLOCK comes from the C library's heap,
//   which keeps what is freed for the storage to come rather than give it
//   back to the kernel at each free (keep_freed_heap), within a bound; its
//   free pages go back when the kept mappings do.
// - Interrupts. An interrupt (the main thread's signal, or in a slice its
//   job's) stops the placing of a fresh mapping and the zeroing of a kept one
//   between stretches: the storage is made all the same, the rest of its
//   pages left for the kernel to zero at their first touch, and the next
//   look at the signals takes the interrupt. A release on the main thread
//   that meets one leaves the rest of its mapping for give_back_waiting.
// - Moves. Storage that grows or is joined may move. However many kernel
//   mappings it is made of (a joined one is the left's pages, a seam and the
//   right's; one taken from kept mappings, as many as it took), it grows in
//   place where nothing is mapped after it, else moves into room of its new
//   length, else, the address space short, into free room a stretch at a
//   time: it needs the room of what it gains, never of a second copy of
//   itself. Free room lies below where the kernel puts a new mapping; a
//   move that finds a part of it taken all the same goes back and is
//   refused. The counted blocks move only a block held once, on the main
//   thread between jobs, so that no job of the workers reads storage that
//   moves.
#pragma once

#include <cstddef>

constexpr std::size_t MAPPED_BLOCK = std::size_t{32} << 20;
constexpr std::size_t KEPT_MAPPINGS = 4;

// Whether storage of `length` bytes is a mapping of its own.
inline bool mapped(std::size_t length) { return length >= MAPPED_BLOCK; }

// How fresh storage starts.
enum class contents {
  zeroed,        // every byte 0, its pages put in place
  to_fill,       // any bytes, its pages put in place: its maker writes it whole
  zeroed_later,  // every byte 0, its fresh pages left to their first writer
};

// Each returns none when memory has run out, after giving back every kept
// mapping and trying again; what it was given is then left as it was.
void *new_storage(std::size_t length, contents how);
// Storage of `length` bytes holding the first `old` bytes of `storage`,
// which it replaces (moved, or grown or shrunk in place); the bytes added
// read 0 unless `filled`, which says the caller writes them at once and
// has their pages put in place.
void *resize_storage(void *storage, std::size_t old, std::size_t length, bool filled);
void free_storage(void *storage, std::size_t length);

// Storage of `kept + moved` bytes: the first `kept` bytes of `left` (of
// `left_length`), then the `moved` bytes of the mapping `right` (of
// `right_length`) from `from` on, whose pages are moved in rather than
// copied: a left mapping grows to take them as it grows for a resize.
// Both storages are given up, the right's never to be read again. None,
// both untouched, when the room cannot be had (the caller then copies).
void *joined_storage(void *left, std::size_t left_length, std::size_t kept, void *right,
                     std::size_t right_length, std::size_t from, std::size_t moved);

// Gives back what the main thread's releases left of their mappings at an
// interrupt; it runs once the interrupt is reported and before the next
// unit is read.
void give_back_waiting();
// Gives every kept mapping back to the kernel; whether there was any.
bool give_back_kept();
// Has the heap keep what it frees (at start-up, before any thread is
// started); a setting the user made through GLIBC_TUNABLES holds instead.
void keep_freed_heap();
// Gives back the kept mappings and the free pages the heap holds; it runs
// before the interpreter waits for input.
void give_back_before_waiting();

// The bytes kept now, and the bound of what may be kept, which a test or a
// benchmark may set (0 keeps nothing); returns the bound before.
std::size_t kept_bytes();
std::size_t keep_mappings(std::size_t bound);

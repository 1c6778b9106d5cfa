/* Start-up of the native 32-bit x86 programs: the x87 unit at double precision (53 bits), as the
   32-bit Windows program starts (its run-time's CRT_fp8), not at the extended 64 bits a Linux
   process starts with, which would keep double intermediates wider than the program's. */
__attribute__((constructor(101))) static void StartAtDoublePrecision(void) {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  word = (unsigned short)((word & ~0x300u) | 0x200u); /* precision control 10: 53 bits */
  __asm__ volatile("fldcw %0" : : "m"(word));
}

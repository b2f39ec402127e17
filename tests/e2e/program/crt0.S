# Entry of the test program: interrupts off, .bss cleared, main() called, then a parked loop.
        .set noreorder
        .section .text.start, "ax"
        .globl _start
_start:
        mfc0    $t0, $12            # status register: interrupts off, the program polls the drive
        li      $t1, -2
        and     $t0, $t0, $t1
        mtc0    $t0, $12
        lui     $t0, 0x1f80
        sw      $zero, 0x1074($t0)  # interrupt mask: nothing
        la      $t0, __bss_start
        la      $t1, __bss_end
1:      beq     $t0, $t1, 2f
        nop
        sw      $zero, 0($t0)
        b       1b
        addiu   $t0, $t0, 4
2:      jal     main
        nop
3:      b       3b
        nop

# BIOS call A0h:3Fh (printf); the one argument is a text without '%'.
        .text
        .globl  bios_print
bios_print:
        li      $t2, 0xa0
        jr      $t2
        li      $t1, 0x3f

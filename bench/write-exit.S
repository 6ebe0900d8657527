# The hand-made program beside the floor: write(1, "6", 1), then exit(0),
# as the kernel's x86-64 system calls, with nothing else in the executable.
# The benchmark links it with ld alone, so that no compiler or library adds
# anything to it.
	.globl _start
	.text
_start:
	mov	$1, %eax		# write
	mov	$1, %edi		# standard output
	lea	digit(%rip), %rsi
	mov	$1, %edx
	syscall
	mov	$60, %eax		# exit
	xor	%edi, %edi
	syscall
digit:
	.byte	'6'

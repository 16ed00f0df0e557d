// A module whose exported resource directory claims more bytes than the
// object holds: loading it must fail.
    .section .rodata.vl_resource_directory,"a",@progbits
    .globl vl_resource_directory
    .type vl_resource_directory, @object
    .balign 16
vl_resource_directory:
    .8byte 4096
    .ascii "VLRD"
    .2byte 1, 0
    .4byte 0, 16
    .size vl_resource_directory, . - vl_resource_directory
    .section .note.GNU-stack,"",@progbits

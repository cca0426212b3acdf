; A Windows 3.1 program made by hand: an MZ stub that tells DOS it needs Windows, and an NE executable
; of one code and one data segment. Under Windows it calls KERNEL's INITTASK, then DOS3CALL to write
; "Hello from Windows 3.1" to the standard output and into HELLO16.OUT in the current directory, and
; ends through DOS3CALL's "terminate" (AH=4Ch). Both imports are fixed up by the loader (relocation
; records after the code), so that a run shows that an NE file is loaded, linked and started.
bits 16
org 0

; ---- the MZ header and the DOS stub
mz:
        db 'MZ'
        dw (stub_end - mz) % 512            ; bytes in the last page
        dw (stub_end - mz + 511) / 512      ; pages
        dw 0                                ; relocations
        dw (stub - mz) / 16                 ; header paragraphs
        dw 0x20                             ; extra paragraphs at least (the stack)
        dw 0x20                             ; at most
        dw 0, 0x200                         ; SS:SP, relative to the load module
        dw 0                                ; checksum
        dw 0, 0                             ; CS:IP
        dw 0x40                             ; relocation table: at 40h, a new executable follows
        dw 0                                ; overlay
        times 0x3C - ($ - mz) db 0
        dd ne - mz                          ; the NE header
stub:
        push cs
        pop ds
        mov dx, dos_text - stub
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h
dos_text:
        db 'This program requires Microsoft Windows.', 13, 10, '$'
stub_end:

ALIGNMENT equ 4                             ; segments lie at multiples of 16 bytes in the file

; ---- the NE header; its table offsets count from its start, the non-resident names from the file's
        align 16, db 0
ne:
        db 'NE'
        db 5, 10                            ; linker version
        dw entries - ne
        dw entries_end - entries
        dd 0                                ; CRC
        dw 0x0302                           ; multiple data (one per instance), uses the Windows API
        dw 2                                ; the automatic data segment
        dw 0                                ; local heap
        dw 0x1000                           ; stack
        dw start - code, 1                  ; CS:IP
        dw 0, 2                             ; SS:SP: the top of the data segment's stack
        dw 2                                ; segments
        dw 1                                ; module references
        dw nonresident_end - nonresident
        dw segments - ne
        dw resident - ne                    ; resources: none (the table is empty)
        dw resident - ne
        dw modules - ne
        dw imported - ne
        dd nonresident - mz
        dw 0                                ; moveable entry points
        dw ALIGNMENT
        dw 0                                ; resource segments
        db 2                                ; Windows
        db 0
        dw 0, 0                             ; fast-load area
        dw 0                                ; code swap area
        dw 0x030A                           ; Windows 3.10

segments:                                   ; file position, bytes in the file, flags, bytes in memory
        dw (code - mz) >> ALIGNMENT, code_end - code, 0x0150, code_end - code    ; code: moveable, preload, relocations
        dw (data - mz) >> ALIGNMENT, data_end - data, 0x0051, data_end - data    ; data: moveable, preload
resident:
        db 7, 'HELLO16'
        dw 0
        db 0
modules:
        dw kernel - imported
imported:
        db 0
kernel:
        db 6, 'KERNEL'
entries:
        db 0, 0                             ; no entry points
entries_end:
nonresident:
        db nonresident_text_end - nonresident_text
nonresident_text:
        db 'A Windows 3.1 program that writes a line and ends'
nonresident_text_end:
        dw 0
        db 0
nonresident_end:

; ---- the code segment
        align 16, db 0
code:
start:
        db 9Ah                              ; call far KERNEL.91 (INITTASK)
inittask:
        dw 0FFFFh, 0                        ; the end of its fix-up chain
        or ax, ax
        jz .failed
        mov ah, 40h                         ; write the line to the standard output
        mov bx, 1
        mov cx, text_bytes
        mov dx, text - data
        call dos
        mov ah, 3Ch                         ; create HELLO16.OUT
        xor cx, cx
        mov dx, out_name - data
        call dos
        jc .failed
        mov bx, ax
        mov ah, 40h
        mov cx, text_bytes
        mov dx, text - data
        call dos
        mov ah, 3Eh
        call dos
        mov ax, 4C00h
        call dos
.failed:
        mov ax, 4C01h
        call dos
; DOS3CALL with the registers as they are.
dos:
        db 9Ah                              ; call far KERNEL.102 (DOS3CALL)
dos3call:
        dw 0FFFFh, 0
        ret
code_end:
        dw 2                                ; relocation records
        db 3, 1                             ; a far pointer, an import by ordinal
        dw inittask - code, 1, 91
        db 3, 1
        dw dos3call - code, 1, 102

; ---- the automatic data segment
        align 16, db 0
data:
        times 16 db 0                       ; the instance data that INITTASK fills
out_name:
        db 'HELLO16.OUT', 0
text:
        db 'Hello from Windows 3.1', 13, 10
text_bytes equ $ - text
data_end:

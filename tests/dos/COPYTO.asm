; Copies the file named by its first word over the one named by its second, created or overwritten (a
; program that plants a file where it should not: over a host program on a native drive). Prints
; whether it could.
        org 100h
        mov     si, 81h
        mov     di, source
        call    word_arg
        mov     di, target
        call    word_arg
        mov     dx, source
        mov     ax, 3D00h               ; open for reading
        int     21h
        jc      refused
        mov     [in_handle], ax
        mov     dx, target
        xor     cx, cx
        mov     ah, 3Ch                 ; create (or truncate)
        int     21h
        jc      refused
        mov     [out_handle], ax
.copy:  mov     bx, [in_handle]
        mov     dx, buffer
        mov     cx, buffer_end - buffer
        mov     ah, 3Fh                 ; read
        int     21h
        jc      refused
        or      ax, ax
        jz      .done
        mov     cx, ax
        mov     bx, [out_handle]
        mov     dx, buffer
        mov     ah, 40h                 ; write
        int     21h
        jc      refused
        cmp     ax, cx
        jne     refused
        jmp     .copy
.done:  mov     bx, [out_handle]
        mov     ah, 3Eh                 ; close
        int     21h
        jc      refused
        mov     dx, copied
        jmp     done
refused:
        mov     dx, denied
done:
        mov     ah, 09h
        int     21h
        mov     ax, 4C00h
        int     21h

%include "word_arg.inc"

in_handle  dw 0
out_handle dw 0
source     times 128 db 0
target     times 128 db 0

copied   db "KOPIERT", 13, 10, "$"
denied   db "VERWEIGERT", 13, 10, "$"
buffer   times 512 db 0
buffer_end:

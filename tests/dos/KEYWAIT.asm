; Shows a line, waits up to about 15 seconds for a key and writes the key's character into the file its
; command tail names ("-" when none came): a DOS program in a window that must take keys.
        org 100h
        mov     si, 81h
        mov     di, path
        call    word_arg
        mov     dx, prompt
        mov     ah, 09h
        int     21h
        mov     cx, 273                 ; 15 s of 18.2 ticks
        call    key_wait
        jc      write
        mov     [key], al
write:
        mov     dx, path
        xor     cx, cx
        mov     ah, 3Ch                 ; create
        int     21h
        jc      done
        mov     bx, ax
        mov     dx, key
        mov     cx, 1
        mov     ah, 40h                 ; write
        int     21h
        mov     ah, 3Eh                 ; close
        int     21h
done:
        mov     ax, 4C00h
        int     21h

%include "word_arg.inc"
%include "key_wait.inc"

path     times 128 db 0
key      db "-"
prompt   db "TASTE?", 13, 10, "$"

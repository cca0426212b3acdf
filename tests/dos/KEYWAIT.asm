; Shows a line, waits up to about 15 seconds for a key and writes the key's character into the file its
; command tail names ("-" when none came): a DOS program in a window that must take keys.
        org 100h
        mov     si, 81h
        mov     di, path
        call    word_arg
        mov     dx, prompt
        mov     ah, 09h
        int     21h
        mov     ax, 40h
        mov     es, ax
        mov     bx, [es:6Ch]            ; the BIOS tick count at the start
wait_key:
        mov     ah, 01h                 ; a key waiting?
        int     16h
        jnz     got_key
        mov     ax, [es:6Ch]
        sub     ax, bx
        cmp     ax, 273                 ; 15 s of 18.2 ticks
        jb      wait_key
        jmp     write
got_key:
        xor     ah, ah                  ; take it
        int     16h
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

path     times 128 db 0
key      db "-"
prompt   db "TASTE?", 13, 10, "$"

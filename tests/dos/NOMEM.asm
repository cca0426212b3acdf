; Prints the error of a program that finds too little memory and ends with errorlevel 1, at once or, with
; a digit on its command line, after that many seconds (NOMEM 5): a start whose message flashes by.
        org 100h
        mov     si, 81h
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        xor     cx, cx                  ; the seconds to wait
        cmp     al, '0'
        jb      .show
        cmp     al, '9'
        ja      .show
        sub     al, '0'
        mov     cl, al
.show:  mov     dx, text
        mov     ah, 09h
        int     21h
        mov     ax, cx
        mov     dx, 18                  ; ticks a second (18.2)
        mul     dx
        mov     cx, ax
        mov     ax, 40h
        mov     es, ax
        mov     bx, [es:6Ch]            ; the BIOS tick count at the start
.wait:  mov     ax, [es:6Ch]
        sub     ax, bx
        cmp     ax, cx
        jb      .wait
        mov     ax, 4C01h
        int     21h
text    db "FEHLER: Nicht genug konventioneller Speicher", 13, 10, "$"

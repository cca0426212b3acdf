; Walks a directory tree with find first/next (INT 21h 4Eh/4Fh, directories and plain files) and writes
; one line per entry to a file: a directory as "PATH\", a file as "PATH SIZE BYTES" (the size and its
; first 8 bytes in hex) or "PATH -" when it cannot be opened. "." and ".." are left out.
;   LISTER D:\ C:\LIST.TXT
        org 100h
        cld
        mov si, 81h
        mov di, path
        call word_arg
        mov di, outname
        call word_arg
        mov di, path
        call strend                     ; DI at the NUL of the start directory
        cmp byte [di-1], '\'
        je .slash
        mov byte [di], '\'
        inc di
.slash: mov ah, 3Ch                     ; create the output file
        xor cx, cx
        mov dx, outname
        int 21h
        jc .fail
        mov [outh], ax
        mov bx, dta
        call walk
        mov ah, 3Eh
        mov bx, [outh]
        int 21h
        mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C01h
        int 21h

%include "word_arg.inc"

; DI := the NUL ending the string at DI.
strend: cmp byte [di], 0
        je .done
        inc di
        jmp strend
.done:  ret

; Lists the directory whose path (ending in '\') runs up to DI, with BX the DTA for this level.
walk:   push di
        push bx
        mov dx, bx
        mov ah, 1Ah
        int 21h
        mov word [di], '*.'
        mov word [di+2], '*'            ; "*.*" and its NUL
        mov ah, 4Eh
        mov cx, 10h
        mov dx, path
        int 21h
.next:  jc .done
        pop bx
        pop di
        push di
        push bx
        cmp byte [bx+1Eh], '.'
        je .find
        lea si, [bx+1Eh]                ; the name after the path
        push di
.name:  lodsb
        stosb
        or al, al
        jnz .name
        dec di                          ; DI at the NUL after the name
        test byte [bx+15h], 10h
        jz .file
        mov byte [di], '\'
        inc di
        mov byte [di], 0
        call line_path
        call crlf
        add bx, 43
        call walk
        sub bx, 43
        mov dx, bx                      ; this level's search again
        mov ah, 1Ah
        int 21h
        pop di
        jmp .find
.file:  call line_path
        call file_bytes
        call crlf
        pop di
.find:  mov ah, 4Fh
        int 21h
        jmp .next
.done:  pop bx
        pop di
        ret

; Writes the path (NUL-terminated) to the output.
line_path:
        push di
        mov di, path
        call strend
        mov cx, di
        sub cx, path
        mov dx, path
        call put
        pop di
        ret

; Writes " SIZE BYTES" for the file at the path (BX its DTA entry), or " -" when it does not open.
file_bytes:
        push bx
        mov ax, 3D00h
        mov dx, path
        int 21h
        jc .none
        mov si, ax                      ; the handle
        mov ah, 3Fh
        mov bx, si
        mov cx, 8
        mov dx, head
        int 21h
        jnc .read
        xor ax, ax
.read:  mov [headlen], ax
        mov ah, 3Eh
        mov bx, si
        int 21h
        pop bx
        push bx
        mov di, text
        mov al, ' '
        stosb
        mov al, [bx+1Dh]                ; the size, high byte first
        call hex
        mov al, [bx+1Ch]
        call hex
        mov al, [bx+1Bh]
        call hex
        mov al, [bx+1Ah]
        call hex
        mov al, ' '
        stosb
        mov si, head
        mov cx, [headlen]
        jcxz .put
.byte:  lodsb
        call hex
        loop .byte
.put:   mov cx, di
        sub cx, text
        mov dx, text
        call put
        pop bx
        ret
.none:  mov dx, nofile
        mov cx, 2
        call put
        pop bx
        ret

; Stores AL as two hex digits at DI.
hex:    push ax
        shr al, 4
        call .digit
        pop ax
        and al, 0Fh
.digit: and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .store
        add al, 'A' - '9' - 1
.store: stosb
        ret

crlf:   mov dx, newline
        mov cx, 2
        ; falls through to put

; Writes CX bytes from DX to the output.
put:    push bx
        mov ah, 40h
        mov bx, [outh]
        int 21h
        pop bx
        ret

newline db 13, 10
nofile  db " -"
outh    dw 0
headlen dw 0
head    times 8 db 0
text    times 40 db 0
outname times 80 db 0
path    times 160 db 0
dta     times 43 * 12 db 0

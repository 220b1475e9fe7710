// strtkn: the tokenizer of option and command texts, with quotes,
// backslash escapes and ^X control characters. It keeps one cursor for the
// whole process, so only one scan can be in progress at a time.
#pragma once

// Next token, or NULL. A text starts a new scan (the text is rewritten in
// place); NULL continues the previous scan.
//  - When the delimiter set begins with a blank, blanks and tabs before the
//    token are skipped.
//  - A backslash escapes the next character: E 27, a b f n r t v as in
//    stresc_letter, any other character itself. A caret makes the next
//    character a control character: '?' 127, any other its value & 0x1F.
//  - Outside quotes, a double or single quote opens a quoted part (the quote
//    is dropped) and a delimiter ends the token; inside, the same quote
//    closes it and delimiters are ordinary characters.
//  - A character whose value comes out as 0 is dropped.
//  - The delimiter that ends a token is consumed: two delimiters in a row
//    give an empty token. After the end of the text the result is NULL.
char *strtkn_next(char *text, const char *delimiters);

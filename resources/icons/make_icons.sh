#!/usr/bin/env bash
# Draws the program's icon with ImageMagick: a television screen showing a
# blocky "T" in the style of the VG5000's characters, above the computer's
# wedge-shaped keyboard. The large sizes come from one drawing at 1024 pixels,
# scaled down; 16 and 32 pixels are drawn pixel by pixel so they stay sharp.
# The PNG files are committed; run this again only to change the picture.
#   resources/icons/make_icons.sh   (writes tavril-<size>.png beside itself)
set -euo pipefail
cd "$(dirname "$0")"

case_colour='#3b4049'   # television case
case_edge='#23262c'
screen_top='#2f6fd0'    # screen, lighter at the top
screen_bottom='#163d86'
screen_small='#2356ab'  # the screen of the small sizes, in one colour
glyph='#ffd43b'         # the "T"
glyph_shadow='#0c2456'
keyboard='#2a2d33'      # keyboard body
keyboard_edge='#17191d'
key='#c9ced6'           # keys
key_accent='#e8552e'    # the RETURN key

# The large drawing, 1024 x 1024 on a transparent background.
convert -size 1024x1024 xc:none \
    -fill "$case_edge" -draw "roundrectangle 132,40 892,660 64,64" \
    -fill "$case_colour" -draw "roundrectangle 148,52 876,644 56,56" \
    \( -size 620x444 gradient:"$screen_top"-"$screen_bottom" \
       \( -size 620x444 xc:black -fill white -draw "roundrectangle 0,0 619,443 40,40" \) \
       -alpha off -compose copy_opacity -composite \) \
    -geometry +202+102 -compose over -composite \
    -fill "$glyph_shadow" \
        -draw "rectangle 348,170 700,236" -draw "rectangle 488,236 560,500" \
    -fill "$glyph" \
        -draw "rectangle 332,154 684,220" -draw "rectangle 472,220 544,484" \
    -fill '#ffffff' -draw "rectangle 604,420 652,484" \
    -fill "$case_edge" -draw "roundrectangle 412,640 612,700 12,12" \
    -fill "$keyboard_edge" -draw "polygon 96,704 928,704 1008,996 16,996" \
    -fill "$keyboard" -draw "polygon 108,716 916,716 988,980 36,980" \
    -fill "$key" \
        -draw "rectangle 160,740 216,784" -draw "rectangle 236,740 292,784" \
        -draw "rectangle 312,740 368,784" -draw "rectangle 388,740 444,784" \
        -draw "rectangle 464,740 520,784" -draw "rectangle 540,740 596,784" \
        -draw "rectangle 616,740 672,784" -draw "rectangle 692,740 748,784" \
        -draw "rectangle 768,740 864,784" \
        -draw "rectangle 140,808 196,852" -draw "rectangle 216,808 272,852" \
        -draw "rectangle 292,808 348,852" -draw "rectangle 368,808 424,852" \
        -draw "rectangle 444,808 500,852" -draw "rectangle 520,808 576,852" \
        -draw "rectangle 596,808 652,852" -draw "rectangle 672,808 728,852" \
        -draw "rectangle 120,876 176,920" -draw "rectangle 196,876 252,920" \
        -draw "rectangle 272,876 328,920" -draw "rectangle 348,876 404,920" \
        -draw "rectangle 424,876 480,920" -draw "rectangle 500,876 556,920" \
        -draw "rectangle 576,876 632,920" -draw "rectangle 652,876 708,920" \
        -draw "rectangle 300,936 700,968" \
    -fill "$key_accent" -draw "polygon 748,808 884,808 904,920 728,920" \
    big.png
for size in 48 64 128 256; do
    convert big.png -filter Lanczos -resize "${size}x${size}" -strip "PNG32:tavril-${size}.png"
done
rm -f big.png

# 32 pixels, each rectangle on whole pixels.
convert -size 32x32 xc:none +antialias \
    -fill "$case_edge" -draw "rectangle 4,1 27,20" \
    -fill "$case_colour" -draw "rectangle 5,1 26,20" -draw "rectangle 4,2 27,19" \
    -fill "$screen_small" -draw "rectangle 7,3 24,17" \
    -fill "$glyph" -draw "rectangle 11,5 20,6" -draw "rectangle 15,7 16,15" \
    -fill '#ffffff' -draw "rectangle 19,14 20,15" \
    -fill "$keyboard_edge" -draw "polygon 3,22 28,22 31,31 0,31" \
    -fill "$keyboard" -draw "rectangle 4,23 27,30" -draw "rectangle 2,26 29,30" \
    -fill "$key" \
        -draw "point 6,24" -draw "point 9,24" -draw "point 12,24" -draw "point 15,24" \
        -draw "point 18,24" -draw "point 21,24" -draw "point 24,24" \
        -draw "point 5,27" -draw "point 8,27" -draw "point 11,27" -draw "point 14,27" \
        -draw "point 17,27" -draw "point 20,27" \
        -draw "rectangle 10,29 21,29" \
    -fill "$key_accent" -draw "rectangle 23,27 26,27" \
    -strip PNG32:tavril-32.png

# 16 pixels: the screen with its "T" and a strip of keyboard.
convert -size 16x16 xc:none +antialias \
    -fill "$case_colour" -draw "rectangle 2,0 13,10" -draw "rectangle 1,1 14,9" \
    -fill "$screen_small" -draw "rectangle 3,2 12,9" \
    -fill "$glyph" -draw "rectangle 5,3 10,4" -draw "rectangle 7,5 8,8" \
    -fill "$keyboard" -draw "rectangle 1,12 14,15" -draw "rectangle 0,13 15,15" \
    -fill "$key" -draw "point 3,13" -draw "point 5,13" -draw "point 7,13" \
        -draw "point 9,13" -draw "point 11,13" -draw "rectangle 5,15 10,15" \
    -fill "$key_accent" -draw "point 13,13" \
    -strip PNG32:tavril-16.png

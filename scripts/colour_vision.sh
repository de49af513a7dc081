#!/usr/bin/env bash
# Writes what a PNG looks like without the red-green distinction and without any colour, to check
# that nothing in the game is told apart by colour alone:
#   STEM_deuteranopia.png, STEM_protanopia.png (full dichromacy, Machado, Oliveira and Fernandes
#   2009, applied to linear light) and STEM_grey.png (Rec. 709 luma, the usual desaturation).
# Usage: scripts/colour_vision.sh IN.png [STEM]   (default STEM: IN without ".png")
# Needs: ImageMagick's convert (Debian package imagemagick).
set -euo pipefail

if (($# < 1)); then
  echo "usage: scripts/colour_vision.sh IN.png [STEM]" >&2
  exit 2
fi
in=$1
stem=${2:-${in%.png}}

# A stand-in convert that cannot run a colour matrix would leave the sheets unwritten; say so.
if ! convert -size 1x1 xc:red -color-matrix '3x3: 1 0 0 0 1 0 0 0 1' null: 2>/dev/null; then
  echo "colour_vision: needs ImageMagick's convert (apt-get install imagemagick)" >&2
  exit 1
fi

deuteranopia='3x3:
  0.367322 0.860646 -0.227968
  0.280085 0.672501  0.047413
 -0.011820 0.042940  0.968881'
protanopia='3x3:
  0.152286 1.052583 -0.204868
  0.114503 0.786281  0.099216
 -0.003882 -0.048116 1.051998'

# "-colorspace RGB" is linear light in ImageMagick 6.7.7 and later: the matrices are defined there.
convert "$in" -colorspace RGB -color-matrix "$deuteranopia" -colorspace sRGB "${stem}_deuteranopia.png"
convert "$in" -colorspace RGB -color-matrix "$protanopia" -colorspace sRGB "${stem}_protanopia.png"
convert "$in" -grayscale Rec709Luma "${stem}_grey.png"
echo "colour vision: ${stem}_deuteranopia.png ${stem}_protanopia.png ${stem}_grey.png"

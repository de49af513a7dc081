#!/usr/bin/env bash
# Renders every picture in assets/images with SDL_image (the same SVG rasteriser the game uses,
# so what is seen here is what the game draws) and lays them out on one contact sheet.
# Pictures that carry a number in the game (coloured and grey balls, plates) get a sample label, to check that it stays readable.
# Usage: scripts/contact_sheet.sh [OUT.png]   (default build/assets_sheet.png)
# Needs: cc, libsdl2-image-dev, libsdl2-ttf-dev, fonts-dejavu-core, ImageMagick's montage.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/assets_sheet.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/render.c" <<'EOF'
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <stdio.h>
#include <string.h>

/* render OUT_DIR SIZE FONT FILE... : each FILE.svg becomes OUT_DIR/NAME.png, its longer side SIZE px. */
int main(int argc, char **argv) {
    if (argc < 5) { fprintf(stderr, "usage: render OUT_DIR SIZE FONT FILE...\n"); return 2; }
    const char *outDir = argv[1];
    int size = atoi(argv[2]);
    if (IMG_Init(IMG_INIT_PNG) == 0 || TTF_Init() != 0) { fprintf(stderr, "init: %s\n", SDL_GetError()); return 1; }
    TTF_Font *font = TTF_OpenFont(argv[3], size / 5);
    TTF_Font *outline = TTF_OpenFont(argv[3], size / 5);
    if (!font || !outline) { fprintf(stderr, "font: %s\n", TTF_GetError()); return 1; }
    TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    TTF_SetFontStyle(outline, TTF_STYLE_BOLD);
    TTF_SetFontOutline(outline, size / 64 > 1 ? size / 64 : 1);
    int failed = 0;
    for (int i = 4; i < argc; ++i) {
        const char *path = argv[i];
        SDL_Surface *natural = IMG_Load(path);
        if (!natural) { fprintf(stderr, "%s: %s\n", path, IMG_GetError()); failed = 1; continue; }
        int w = size, h = size;
        if (natural->w > natural->h) h = size * natural->h / natural->w; else w = size * natural->w / natural->h;
        SDL_FreeSurface(natural);
        SDL_RWops *rw = SDL_RWFromFile(path, "rb");
        SDL_Surface *img = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : NULL;
        if (rw) SDL_RWclose(rw);
        if (!img) { fprintf(stderr, "%s: %s\n", path, IMG_GetError()); failed = 1; continue; }
        const char *base = strrchr(path, '/');
        base = base ? base + 1 : path;
        char name[512];
        snprintf(name, sizeof name, "%s", base);
        char *dot = strrchr(name, '.');
        if (dot) *dot = 0;
        if ((strncmp(name, "ball_", 5) == 0 && strncmp(name, "ball_killer", 11) != 0 && strcmp(name, "ball_rainbow") != 0) || strncmp(name, "plate_", 6) == 0) {
            SDL_Color white = {255, 255, 255, 255}, dark = {40, 30, 40, 255};
            SDL_Surface *o = TTF_RenderUTF8_Blended(outline, "23", dark);
            SDL_Surface *t = TTF_RenderUTF8_Blended(font, "23", white);
            SDL_Rect ro = {(img->w - o->w) / 2, (img->h - o->h) / 2, 0, 0};
            SDL_Rect rt = {(img->w - t->w) / 2, (img->h - t->h) / 2, 0, 0};
            SDL_BlitSurface(o, NULL, img, &ro);
            SDL_BlitSurface(t, NULL, img, &rt);
            SDL_FreeSurface(o);
            SDL_FreeSurface(t);
        }
        char dest[1024];
        snprintf(dest, sizeof dest, "%s/%s.png", outDir, name);
        if (IMG_SavePNG(img, dest) != 0) { fprintf(stderr, "%s: %s\n", dest, IMG_GetError()); failed = 1; }
        SDL_FreeSurface(img);
    }
    TTF_CloseFont(font);
    TTF_CloseFont(outline);
    TTF_Quit();
    IMG_Quit();
    return failed;
}
EOF

# shellcheck disable=SC2046
cc -O1 -o "$work/render" "$work/render.c" $(pkg-config --cflags --libs SDL2_image SDL2_ttf)

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mkdir -p "$work/png"
"$work/render" "$work/png" "${SHEET_SIZE:-192}" "$font" assets/images/*.svg

mkdir -p "$(dirname "$out")"
montage -label '%t' "$work"/png/*.png -tile 10x -geometry +6+6 -background '#8c88a3' \
  -font DejaVu-Sans -pointsize 11 "$out"
echo "contact sheet: $out"

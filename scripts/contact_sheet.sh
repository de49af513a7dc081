#!/usr/bin/env bash
# Renders every picture in assets/images with SDL_image (the same SVG rasteriser the game uses,
# so what is seen here is what the game draws) and lays them out on one contact sheet, then writes
# the same sheet as seen with deuteranopia, with protanopia and in grey (scripts/colour_vision.sh):
# coloured and grey balls must still be told apart on those three.
# Pictures that carry a number in the game (coloured and grey balls, plates) get sample labels
# drawn where and as large as the game draws them, each twice: as a 1 (the smallest ball) and as a
# 12 (a two-digit label on a small ball, the widest label for its size; tile NAME_n12).
# Usage: scripts/contact_sheet.sh [OUT.png]   (default build/assets_sheet.png; the simulated sheets
# go beside it as OUT_deuteranopia.png, OUT_protanopia.png and OUT_grey.png)
# Needs: cc, libsdl2-image-dev, libsdl2-ttf-dev, fonts-dejavu-core, ImageMagick (montage, convert).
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

/* Where and how large the game draws a ball's number, in shares of the ball's side. The spawner
   (FallingBallSpawner::updateSize) puts the label 10/80 of the side right of the centre and these
   80ths above it, by sprite set; PlayTemplates scales the label 1.9 times; its font is 14 canvas
   units up to 10 and 24 from 11, outlined by 0.15 of that. Ball N is 80 + N * 300 / 35 units wide.
   Keep these in step with the game, or the sheet shows labels where the game draws none. */
static const int colourY[7] = {37, 37, 28, 28, 23, 30, 30};
static const int greyY[7] = {20, 17, 20, 20, 20, 22, 22};
static const float kLabelScale = 1.9f;
/* The main ball's value sits in the middle of its plate: font 17 at scale 2.3, outline 2.5. The
   plate is drawn 54/80 of the ball's side, and the ball of value V is 80 + V * 300 / 35 wide. */
static const float kValueScale = 2.3f;

static int side(int n) { return 80 + n * 100 * 300 / 3500; }

/* TEXT centred at (cx, cy) of IMG, its font PX pixels, with a dark outline of OUTLINE pixels. */
static void label(SDL_Surface *img, const char *fontPath, const char *text, float cx, float cy, int px, int outline) {
    TTF_Font *font = TTF_OpenFont(fontPath, px > 1 ? px : 1);
    TTF_Font *edge = TTF_OpenFont(fontPath, px > 1 ? px : 1);
    if (!font || !edge) { fprintf(stderr, "font: %s\n", TTF_GetError()); return; }
    TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    TTF_SetFontStyle(edge, TTF_STYLE_BOLD);
    TTF_SetFontOutline(edge, outline > 1 ? outline : 1);
    SDL_Color white = {255, 255, 255, 255}, dark = {20, 13, 31, 230};
    SDL_Surface *o = TTF_RenderUTF8_Blended(edge, text, dark);
    SDL_Surface *t = TTF_RenderUTF8_Blended(font, text, white);
    SDL_Rect ro = {(int)(cx - o->w / 2.0f), (int)(cy - o->h / 2.0f), 0, 0};
    SDL_Rect rt = {(int)(cx - t->w / 2.0f), (int)(cy - t->h / 2.0f), 0, 0};
    SDL_BlitSurface(o, NULL, img, &ro);
    SDL_BlitSurface(t, NULL, img, &rt);
    SDL_FreeSurface(o);
    SDL_FreeSurface(t);
    TTF_CloseFont(font);
    TTF_CloseFont(edge);
}

/* The picture at PATH, its longer side SIZE pixels. */
static SDL_Surface *load(const char *path, int size) {
    SDL_Surface *natural = IMG_Load(path);
    if (!natural) { fprintf(stderr, "%s: %s\n", path, IMG_GetError()); return NULL; }
    int w = size, h = size;
    if (natural->w > natural->h) h = size * natural->h / natural->w; else w = size * natural->w / natural->h;
    SDL_FreeSurface(natural);
    SDL_RWops *rw = SDL_RWFromFile(path, "rb");
    SDL_Surface *img = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : NULL;
    if (rw) SDL_RWclose(rw);
    if (!img) fprintf(stderr, "%s: %s\n", path, IMG_GetError());
    return img;
}

/* PIC (freed) centred on a clear square SIZE + 2 * SIZE / 6 wide, so that every tile has the same
   size and a label may reach past the picture's edge (sets 0 and 1 draw the coloured ball's number
   on its top rim). */
static SDL_Surface *padded(SDL_Surface *pic, int size) {
    if (!pic) return NULL;
    const int pad = size / 6;
    SDL_Surface *img = SDL_CreateRGBSurfaceWithFormat(0, size + 2 * pad, size + 2 * pad, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Rect at = {pad + (size - pic->w) / 2, pad + (size - pic->h) / 2, 0, 0};
    SDL_SetSurfaceBlendMode(pic, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(pic, NULL, img, &at);
    SDL_FreeSurface(pic);
    return img;
}

static int save(SDL_Surface *img, const char *outDir, const char *name) {
    char dest[1024];
    snprintf(dest, sizeof dest, "%s/%s.png", outDir, name);
    if (IMG_SavePNG(img, dest) != 0) { fprintf(stderr, "%s: %s\n", dest, IMG_GetError()); return 1; }
    return 0;
}

/* render OUT_DIR SIZE FONT FILE... : each FILE.svg becomes OUT_DIR/NAME.png, its longer side SIZE
   px; a numbered picture becomes NAME.png (labelled 1) and NAME_n12.png (labelled 12). */
int main(int argc, char **argv) {
    if (argc < 5) { fprintf(stderr, "usage: render OUT_DIR SIZE FONT FILE...\n"); return 2; }
    const char *outDir = argv[1];
    int size = atoi(argv[2]);
    const char *fontPath = argv[3];
    if (IMG_Init(IMG_INIT_PNG) == 0 || TTF_Init() != 0) { fprintf(stderr, "init: %s\n", SDL_GetError()); return 1; }
    int failed = 0;
    for (int i = 4; i < argc; ++i) {
        const char *path = argv[i];
        const char *base = strrchr(path, '/');
        base = base ? base + 1 : path;
        char name[512];
        snprintf(name, sizeof name, "%s", base);
        char *dot = strrchr(name, '.');
        if (dot) *dot = 0;
        int set = -1, colour = 0, plate = 0;
        char rest[8] = "";
        if (sscanf(name, "ball_color_%d%7s", &set, rest) == 1) colour = 1;
        else if (sscanf(name, "ball_grey_%d%7s", &set, rest) == 1) colour = 0;
        else if (sscanf(name, "plate_%d%7s", &set, rest) == 1) plate = 1;
        else set = -1;
        if (set < 0 || set > 6) {
            SDL_Surface *img = padded(load(path, size), size);
            if (!img) { failed = 1; continue; }
            failed |= save(img, outDir, name);
            SDL_FreeSurface(img);
            continue;
        }
        static const int samples[2] = {1, 12};
        for (int k = 0; k < 2; ++k) {
            SDL_Surface *img = padded(load(path, size), size);
            if (!img) { failed = 1; break; }
            const int pad = size / 6;
            const int n = samples[k];
            char text[8];
            snprintf(text, sizeof text, "%d", n);
            if (plate) {
                const float px = (float)size / (side(n) * 54.0f / 80.0f); /* pixels per canvas unit */
                label(img, fontPath, text, pad + size / 2.0f, pad + size / 2.0f, (int)(17 * kValueScale * px + 0.5f),
                      (int)(2.5f * kValueScale * px + 0.5f));
            } else {
                const float px = (float)size / (float)side(n);
                const float font = n > 10 ? 24.0f : 14.0f;
                const float up = (float)(colour ? colourY : greyY)[set] / 80.0f;
                label(img, fontPath, text, pad + size * (0.5f + 10.0f / 80.0f), pad + size * (0.5f - up),
                      (int)(font * kLabelScale * px + 0.5f), (int)(font * 0.15f * kLabelScale * px + 0.5f));
            }
            char tile[600];
            snprintf(tile, sizeof tile, k == 0 ? "%s" : "%s_n12", name);
            failed |= save(img, outDir, tile);
            SDL_FreeSurface(img);
        }
    }
    TTF_Quit();
    IMG_Quit();
    return failed;
}
EOF

# shellcheck disable=SC2046
cc -O1 -o "$work/render" "$work/render.c" $(pkg-config --cflags --libs SDL2_image SDL2_ttf)

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mkdir -p "$work/png"
"$work/render" "$work/png" "${SHEET_SIZE:-192}" "$font" "${SHEET_DIR:-assets/images}"/*.svg

mkdir -p "$(dirname "$out")"
montage -label '%t' "$work"/png/*.png -tile 10x -geometry +6+6 -background '#8c88a3' \
  -font DejaVu-Sans -pointsize 11 "$out"
echo "contact sheet: $out"
scripts/colour_vision.sh "$out"

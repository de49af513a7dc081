#!/usr/bin/env bash
# Synthesises every sound of the game with sox and writes them to assets/audio/.
# The outputs are committed; run this only to change a sound. `sox -R` seeds sox's noise
# generators and fixes the Ogg stream ids, so a run gives byte-for-byte the same files.
# Needs: sox with Ogg Vorbis support (Debian: sox, libsox-fmt-base).
set -euo pipefail
cd "$(dirname "$0")/.."

out=assets/audio
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

S=(sox -R -q)
FX_RATE=44100
MUSIC_RATE=48000 # every note length of the music is a whole number of samples at this rate
QUALITY=3        # Vorbis quality; keeps the whole folder well under 1.5 MB

hz() { awk -v n="$1" 'BEGIN { printf "%.4f", 440 * 2 ^ ((n - 69) / 12) }'; }
times() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a * b }'; }

# layer OUT LENGTH_S SYNTH_ARGS... [: EFFECTS...] : one mono layer of a sound effect. The layer is
# brought down 10 dB before its effects, since synth writes at full scale and filters overshoot.
layer() {
  local dest=$1 len=$2
  shift 2
  local syn=()
  while (($#)) && [[ $1 != : ]]; do
    syn+=("$1")
    shift
  done
  (($#)) && shift
  "${S[@]}" -n -r "$FX_RATE" -c 1 -b 16 "$dest" synth "$len" "${syn[@]}" gain -10 "$@"
}

# finish NAME PEAK_DB INPUT... : mixes the layers (each given as VOLUME FILE) and encodes NAME.ogg.
finish() {
  local name=$1 peak=$2
  shift 2
  local args=()
  while (($#)); do
    args+=(-v "$(times "$1" 0.5)" "$2") # half, so the sum cannot clip before it is normalised
    shift 2
  done
  if ((${#args[@]} > 2)); then
    "${S[@]}" -m "${args[@]}" "$tmp/$name.wav" gain -n "$peak"
  else
    "${S[@]}" "${args[@]}" "$tmp/$name.wav" gain -n "$peak"
  fi
  "${S[@]}" "$tmp/$name.wav" -C "$QUALITY" "$out/$name.ogg"
}

# ------------------------------------------------------------------ sound effects
# Absorb sounds: a round "bloop" that rises, each with its own shape so repeats do not tire.
layer "$tmp/v1a.wav" 0.18 sine 220/820 : fade q 0.003 0.18 0.13
layer "$tmp/v1b.wav" 0.18 sine 440/1640 : fade q 0.003 0.18 0.15
finish vorax1 -3 1 "$tmp/v1a.wav" 0.3 "$tmp/v1b.wav"

layer "$tmp/v2a.wav" 0.08 sine 600/260 : fade q 0.003 0.08 0.05
layer "$tmp/v2b.wav" 0.16 sine 250/700 : fade q 0.02 0.16 0.11 pad 0.06 0
layer "$tmp/v2c.wav" 0.22 triangle 125/350 : fade q 0.01 0.22 0.15 lowpass 1200
finish vorax2 -3 0.8 "$tmp/v2a.wav" 1 "$tmp/v2b.wav" 0.35 "$tmp/v2c.wav"

layer "$tmp/v3a.wav" 0.26 pluck 880 : fade q 0.002 0.26 0.2
layer "$tmp/v3b.wav" 0.07 sine 380/1500 : fade q 0.002 0.07 0.05
layer "$tmp/v3c.wav" 0.26 sine 1320 : fade l 0.002 0.26 0.24
finish vorax3 -3 0.8 "$tmp/v3a.wav" 1 "$tmp/v3b.wav" 0.25 "$tmp/v3c.wav"

# Crash: a falling buzz, a crunch of seeded noise and a low thump.
layer "$tmp/c1.wav" 0.6 square 420/55 : lowpass 2400 overdrive 12 fade q 0.004 0.6 0.45
layer "$tmp/c2.wav" 0.6 brownnoise : fade l 0.002 0.6 0.55 lowpass 3000
layer "$tmp/c3.wav" 0.35 sine 120/38 : fade q 0.003 0.35 0.3
layer "$tmp/c4.wav" 0.25 whitenoise : highpass 2500 fade l 0.001 0.25 0.24 pad 0.03 0
finish crash -1 0.55 "$tmp/c1.wav" 0.9 "$tmp/c2.wav" 1 "$tmp/c3.wav" 0.35 "$tmp/c4.wav"

# Jelly: a wobbling boing, the pitch bent up and down faster and faster.
layer "$tmp/j1.wav" 0.55 sine 300 : bend 0,500,0.06 0,-700,0.07 0,550,0.06 0,-420,0.06 0,300,0.05 0,-200,0.05 0,120,0.05 \
  tremolo 11 40 fade q 0.004 0.55 0.3
layer "$tmp/j2.wav" 0.55 triangle 150 : bend 0,500,0.06 0,-700,0.07 0,550,0.06 0,-420,0.06 0,300,0.05 0,-200,0.05 0,120,0.05 \
  lowpass 900 fade q 0.004 0.55 0.3
finish jelly -3 1 "$tmp/j1.wav" 0.4 "$tmp/j2.wav"

# UI click: short and dry.
layer "$tmp/k1.wav" 0.035 sine 2100/1500 : fade l 0.001 0.035 0.033
layer "$tmp/k2.wav" 0.02 square 900 : lowpass 3000 fade l 0.0005 0.02 0.019
finish click -6 1 "$tmp/k1.wav" 0.3 "$tmp/k2.wav"

# ------------------------------------------------------------------ music
# note OUT VOICE MIDI LENGTH SLOT GAIN_DB : one note (MIDI 0 = rest), LENGTH and SLOT in samples.
# Every note fades to silence inside its slot, so a track made by joining slots has no clicks.
note() {
  local dest=$1 voice=$2 n=$3 len=$4 slot=$5 gain=$6
  if [[ $n == 0 ]]; then
    "${S[@]}" -n -r "$MUSIC_RATE" -c 1 -b 16 "$dest" trim 0 "${slot}s"
    return
  fi
  local f syn post
  f=$(hz "$n")
  case $voice in
    pad) syn=(sine "$f" synth "${len}s" sine mix "$(times "$f" 1.004)") post=(fade h 0.35 "${len}s" 0.9) ;;
    bass) syn=(triangle "$f") post=(lowpass 700 fade q 0.006 "${len}s" 0.25) ;;
    pluck) syn=(pluck "$f") post=(lowpass 3200 fade q 0.003 "${len}s" 0.12) ;;
    bell)
      syn=(sine "$f" synth "${len}s" sine mix "$(times "$f" 2)")
      post=(fade l 0.004 "${len}s" "$(awk -v l="$len" -v r="$MUSIC_RATE" 'BEGIN { printf "%.4f", l / r - 0.01 }')")
      ;;
    kick) syn=(sine 140/42) post=(fade q 0.002 "${len}s" 0.12) ;;
    hat) syn=(whitenoise) post=(highpass 7000 fade l 0.001 "${len}s" 0.035) ;;
    *) echo "unknown voice $voice" >&2; return 1 ;;
  esac
  # the gain comes before the filters: synth writes at full scale and a filter can overshoot
  "${S[@]}" -n -r "$MUSIC_RATE" -c 1 -b 16 "$dest" synth "${len}s" "${syn[@]}" gain "$gain" "${post[@]}" pad 0 "$((slot - len))s"
}

# track OUT VOICE LENGTH SLOT GAIN_DB MIDI... : a sequence of equal slots joined end to end.
track() {
  local dest=$1 voice=$2 len=$3 slot=$4 gain=$5
  shift 5
  local parts=() i=0
  for n in "$@"; do
    note "$tmp/n_${voice}_$i.wav" "$voice" "$n" "$len" "$slot" "$gain"
    parts+=("$tmp/n_${voice}_$i.wav")
    i=$((i + 1))
  done
  "${S[@]}" "${parts[@]}" "$dest"
  rm -f "${parts[@]}"
}

# loop NAME TOTAL_SAMPLES TRACK... : mixes the tracks, adds room, and folds the reverb tail
# back onto the start so that the file loops without a gap or a click.
loop() {
  local name=$1 total=$2
  shift 2
  local args=()
  for t in "$@"; do args+=(-v 0.5 "$t"); done
  "${S[@]}" -m "${args[@]}" "$tmp/$name-dry.wav"
  "${S[@]}" "$tmp/$name-dry.wav" -c 2 "$tmp/$name-wet.wav" gain -6 pad 0 3 reverb 40 50 70 100 12 -4
  "${S[@]}" "$tmp/$name-wet.wav" "$tmp/$name-main.wav" trim 0 "${total}s"
  "${S[@]}" "$tmp/$name-wet.wav" "$tmp/$name-tail.wav" trim "${total}s"
  "${S[@]}" -m -v 0.7 "$tmp/$name-main.wav" -v 0.7 "$tmp/$name-tail.wav" "$tmp/$name.wav" gain -n -3
  "${S[@]}" "$tmp/$name.wav" -C "$QUALITY" "$out/$name.ogg"
}

# Background: C major at 120 beats per minute, 12 bars of 2 s (24 s):
# C G Am F | C G F G | Am F C G, with a pad, a bass line, a plucked arpeggio, a bell tune and a soft beat.
bar=96000
beat=$((bar / 4))
eighth=$((bar / 8))
chords=(C G Am F C G F G Am F C G)
declare -A root=([C]=36 [G]=43 [Am]=45 [F]=41)
declare -A triad=([C]="60 64 67" [G]="55 59 62" [Am]="57 60 64" [F]="53 57 60")

bass=() arp=() pad1=() pad2=() pad3=() kick=() hat=()
for c in "${chords[@]}"; do
  r=${root[$c]}
  read -r a b d <<<"${triad[$c]}"
  bass+=("$r" "$((r + 12))" "$((r + 7))" "$((r + 12))")
  arp+=("$((a + 12))" "$((b + 12))" "$((d + 12))" "$((b + 12))" "$((a + 24))" "$((d + 12))" "$((b + 12))" "$((d + 12))")
  pad1+=("$a") pad2+=("$b") pad3+=("$d")
  kick+=(1 0 1 0)
  hat+=(0 1 0 1 0 1 0 1)
done
melody=(79 76 74 71 72 76 77 72 79 84 83 79 81 77 79 74 76 72 77 81 79 76 74 79)

track "$tmp/m_bass.wav" bass $((beat * 4 / 5)) "$beat" -9 "${bass[@]}"
track "$tmp/m_arp.wav" pluck $((eighth * 9 / 10)) "$eighth" -17 "${arp[@]}"
track "$tmp/m_pad1.wav" pad $((bar - 2400)) "$bar" -21 "${pad1[@]}"
track "$tmp/m_pad2.wav" pad $((bar - 2400)) "$bar" -21 "${pad2[@]}"
track "$tmp/m_pad3.wav" pad $((bar - 2400)) "$bar" -21 "${pad3[@]}"
track "$tmp/m_bell.wav" bell $((bar / 2 - 2400)) $((bar / 2)) -13 "${melody[@]}"
kicks=() hats=()
for k in "${kick[@]}"; do kicks+=("$((k * 24))"); done # any non-zero number plays the drum
for h in "${hat[@]}"; do hats+=("$((h * 90))"); done
track "$tmp/m_kick.wav" kick 7200 "$beat" -8 "${kicks[@]}"
track "$tmp/m_hat.wav" hat 2400 "$eighth" -26 "${hats[@]}"
loop music_back $((bar * ${#chords[@]})) "$tmp"/m_*.wav

# Rainbow mode: faster (160 beats per minute), brighter, 4 bars of 1.5 s (6 s): C G Am F,
# a sparkling sixteenth-note bell arpeggio over two octaves, pulsing bass and a quick beat.
rm -f "$tmp"/m_*.wav
bar=72000
beat=$((bar / 4))
eighth=$((bar / 8))
sixteenth=$((bar / 16))
bass=() arp=() pad1=() pad2=() kick=() hat=()
for c in C G Am F; do
  r=${root[$c]}
  read -r a b d <<<"${triad[$c]}"
  for _ in 1 2 3 4 5 6 7 8; do bass+=("$((r + 12))"); done
  arp+=("$((a + 12))" "$((b + 12))" "$((d + 12))" "$((a + 24))" "$((b + 24))" "$((d + 24))" "$((a + 36))" "$((d + 24))")
  arp+=("$((b + 24))" "$((a + 24))" "$((d + 12))" "$((b + 12))" "$((a + 24))" "$((b + 24))" "$((d + 24))" "$((b + 24))")
  pad1+=("$((b + 12))") pad2+=("$((d + 12))")
  kick+=(1 1 1 1)
  hat+=(0 1 0 1 0 1 0 1)
done
track "$tmp/m_bass.wav" bass $((eighth * 3 / 4)) "$eighth" -10 "${bass[@]}"
track "$tmp/m_arp.wav" bell $((sixteenth * 9 / 10)) "$sixteenth" -14 "${arp[@]}"
track "$tmp/m_pad1.wav" pad $((bar - 2400)) "$bar" -22 "${pad1[@]}"
track "$tmp/m_pad2.wav" pad $((bar - 2400)) "$bar" -22 "${pad2[@]}"
kicks=() hats=()
for k in "${kick[@]}"; do kicks+=("$((k * 24))"); done
for h in "${hat[@]}"; do hats+=("$((h * 90))"); done
track "$tmp/m_kick.wav" kick 7200 "$beat" -9 "${kicks[@]}"
track "$tmp/m_hat.wav" hat 2400 "$eighth" -24 "${hats[@]}"
loop music_rainbow $((bar * 4)) "$tmp"/m_*.wav

du -ch "$out"/*.ogg | tail -n 1

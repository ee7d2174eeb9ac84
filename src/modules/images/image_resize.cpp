#include "modules/images/image_resize.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora::tools {
namespace {

constexpr int kLanczosLobes = 3;
// libvips's fixed point: 12-bit coefficients, masks at 1/64 pixel steps.
constexpr int kCoefficientShift = VIPS_INTERPOLATE_SHIFT;
constexpr int kPhases = VIPS_TRANSFORM_SCALE;
// Taps are taken 8 at a time, one SSE2 register of 16-bit values.
constexpr int kLanes = 8;

// The Lanczos-3 mask of libvips's reduceh for a shrink and a phase: the
// same doubles, so that the same whole-number coefficients come out of them.
std::vector<double> lanczos_mask(int points, double shrink, double phase) {
  const double half = phase + points / 2.0 - 1;
  std::vector<double> mask(static_cast<std::size_t>(points));
  double sum = 0;
  for (int i = 0; i < points; ++i) {
    const double x = (i - half) / shrink;
    double value = 0;
    if (x == 0.0) {
      value = 1.0;
    } else if (x >= -kLanczosLobes && x <= kLanczosLobes) {
      value = kLanczosLobes * std::sin(VIPS_PI * x) * std::sin(VIPS_PI * x / kLanczosLobes) /
              (VIPS_PI * VIPS_PI * x * x);
    }
    mask[i] = value;
    sum += value;
  }
  for (double& value : mask) value /= sum;
  return mask;
}

// libvips's reduceh for 8-bit, three-band images with a Lanczos-3 kernel,
// to the sample: the same geometry, coefficients and rounding, with the sums
// of each band taken eight taps at a time (pmaddwd). libvips sums one tap at
// a time, and that pass was about half the work of scaling down a photo.
struct WidthReduction {
  vips::VImage in;  // the input with libvips's margins, held as long as the output
  double shrink = 1;
  double offset = 0;
  int points = 0;
  int padded_points = 0;            // points rounded up to whole registers, the rest zero
  std::vector<std::int16_t> masks;  // kPhases + 1 masks of padded_points
};

// One thread's view of the input and its rows taken apart into bands.
struct WidthSequence {
  VipsRegion* region = nullptr;
  std::vector<std::int16_t> bands;
};

void* start_width_sequence(VipsImage*, void* in, void*) {
  auto* sequence = new WidthSequence;
  sequence->region = vips_region_new(static_cast<VipsImage*>(in));
  return sequence;
}

int stop_width_sequence(void* seq, void*, void*) {
  auto* sequence = static_cast<WidthSequence*>(seq);
  g_object_unref(sequence->region);
  delete sequence;
  return 0;
}

// The three sums of `r`, `g` and `b` (four 32-bit lanes each), rounded and
// clipped to 8 bits, as the three bytes of `out`.
void store_pixel(__m128i r, __m128i g, __m128i b, unsigned char* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rg = _mm_add_epi32(_mm_unpacklo_epi32(r, g), _mm_unpackhi_epi32(r, g));
  const __m128i b0 = _mm_add_epi32(_mm_unpacklo_epi32(b, zero), _mm_unpackhi_epi32(b, zero));
  __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(rg, b0), _mm_unpackhi_epi64(rg, b0));
  sums = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << (kCoefficientShift - 1))),
                        kCoefficientShift);
  sums = _mm_packus_epi16(_mm_packs_epi32(sums, sums), sums);
  const auto pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums));
  std::memcpy(out, &pixel, 3);
}

int generate_width(VipsRegion* out, void* seq, void*, void* b, gboolean*) {
  auto& sequence = *static_cast<WidthSequence*>(seq);
  const auto& reduction = *static_cast<const WidthReduction*>(b);
  const VipsRect& r = out->valid;
  VipsRect need;
  need.left = static_cast<int>(r.left * reduction.shrink - reduction.offset);
  need.top = r.top;
  need.width = static_cast<int>(r.width * reduction.shrink + reduction.points);
  need.height = r.height;
  if (vips_region_prepare(sequence.region, &need) != 0) return -1;
  const VipsRect& have = sequence.region->valid;
  const std::size_t stride =
      static_cast<std::size_t>(have.width) + static_cast<std::size_t>(reduction.padded_points);
  sequence.bands.assign(stride * 3, 0);
  std::int16_t* planes[3] = {sequence.bands.data(), sequence.bands.data() + stride,
                             sequence.bands.data() + 2 * stride};
  for (int y = 0; y < r.height; ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(
        VIPS_REGION_ADDR(sequence.region, have.left, r.top + y));
    for (int x = 0; x < have.width; ++x) {
      for (int band = 0; band < 3; ++band) planes[band][x] = row[x * 3 + band];
    }
    auto* q = reinterpret_cast<unsigned char*>(VIPS_REGION_ADDR(out, r.left, r.top + y));
    double X = (r.left + 0.5) * reduction.shrink - 0.5 - reduction.offset;
    for (int x = 0; x < r.width; ++x) {
      const int first = static_cast<int>(X) - have.left;
      const int phase_twice = static_cast<int>(X * kPhases * 2) & (kPhases * 2 - 1);
      const std::int16_t* mask =
          reduction.masks.data() + ((phase_twice + 1) >> 1) * reduction.padded_points;
      __m128i sums[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
      for (int k = 0; k < reduction.padded_points; k += kLanes) {
        const __m128i taps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + k));
        for (int band = 0; band < 3; ++band) {
          const __m128i samples =
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[band] + first + k));
          sums[band] = _mm_add_epi32(sums[band], _mm_madd_epi16(samples, taps));
        }
      }
      store_pixel(sums[0], sums[1], sums[2], q + x * 3);
      X += reduction.shrink;
    }
  }
  return 0;
}

// `image` (8-bit, three bands) reduced in width by `shrink` > 1, as
// vips_reduceh with the Lanczos-3 kernel and no gap makes it.
vips::VImage reduce_width(const vips::VImage& image, double shrink) {
  auto reduction = std::make_unique<WidthReduction>();
  const int width = VIPS_ROUND_UINT(image.width() / shrink);
  reduction->shrink = shrink;
  reduction->offset = (1 + (width * shrink - image.width())) / 2.0 - 1;
  reduction->points = static_cast<int>(2 * std::rint(kLanczosLobes * shrink) + 1);
  reduction->padded_points = (reduction->points + kLanes - 1) / kLanes * kLanes;
  reduction->masks.assign(static_cast<std::size_t>(kPhases + 1) * reduction->padded_points, 0);
  for (int phase = 0; phase <= kPhases; ++phase) {
    const std::vector<double> mask =
        lanczos_mask(reduction->points, shrink, static_cast<float>(phase) / kPhases);
    for (int i = 0; i < reduction->points; ++i) {
      reduction->masks[phase * reduction->padded_points + i] =
          static_cast<std::int16_t>(static_cast<int>(mask[i] * VIPS_INTERPOLATE_SCALE));
    }
  }
  reduction->in = image.embed(static_cast<int>(std::ceil(reduction->points / 2.0)) - 1, 0,
                              image.width() + reduction->points, image.height(),
                              vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));

  VipsImage* out = vips_image_new();
  VipsImage* in = reduction->in.get_image();
  if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, in, nullptr) != 0) {
    g_object_unref(out);
    throw vips::VError();
  }
  out->Xsize = width;
  WidthReduction* state = reduction.release();
  g_object_set_data_full(G_OBJECT(out), "velmora-width-reduction", state,
                         [](gpointer p) { delete static_cast<WidthReduction*>(p); });
  if (vips_image_generate(out, start_width_sequence, generate_width, stop_width_sequence, in,
                          state) != 0) {
    g_object_unref(out);
    throw vips::VError();
  }
  return vips::VImage(out);
}

}  // namespace

vips::VImage resize_exactly(const vips::VImage& image, PixelSize target) {
  // Separate horizontal and vertical scales land on the target exactly, where
  // one scale would round the second side. A gap of 0 keeps vips from box
  // shrinking first, so the whole reduction is Lanczos.
  const double hscale = static_cast<double>(target.width) / image.width();
  const double vscale = static_cast<double>(target.height) / image.height();
  vips::VImage resized;
  if (hscale < 1 && vscale <= 1 && image.bands() == 3 && image.format() == VIPS_FORMAT_UCHAR &&
      image.coding() == VIPS_CODING_NONE) {
    // What vips_resize does, the same scales in the same order.
    resized = image;
    if (vscale < 1) {
      resized = resized.reducev(
          1.0 / vscale,
          vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3)->set("gap", 0.0));
    }
    resized = reduce_width(resized, 1.0 / hscale);
  } else {
    resized = image.resize(hscale, vips::VImage::option()
                                       ->set("vscale", vscale)
                                       ->set("kernel", VIPS_KERNEL_LANCZOS3)
                                       ->set("gap", 0.0));
  }
  if (resized.width() != target.width || resized.height() != target.height) {
    throw vips::VError("redimensionamento deu " + size_text({resized.width(), resized.height()}) +
                       " em vez de " + size_text(target));
  }
  return resized;
}

}  // namespace velmora::tools

#include "render/material.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessaron {

namespace {

// Shared by the two diffuse materials: one unit vector, and the normal itself
// when the sum almost cancels.
Vec3 diffuse_direction(const Vec3& normal, Rng& rng)
{
    const Vec3 v = rng.random_unit_vector();
    const Vec3 d = normal + v;
    if (std::fabs(d.x) < 1e-8 && std::fabs(d.y) < 1e-8 && std::fabs(d.z) < 1e-8)
        return normal;
    return d;
}

// A floor that does not fit 32 bits (or is NaN) maps to the lowest value, as
// the processor's own conversion does, instead of being undefined behaviour.
std::int32_t floor_to_int32(double v)
{
    const double f = std::floor(v);
    if (!(f >= -2147483648.0 && f <= 2147483647.0))
        return INT32_MIN;
    return static_cast<std::int32_t>(f);
}

} // namespace

bool Lambertian::scatter(const Ray&, const HitRecord& record, Vec3& attenuation, Ray& scattered, Rng& rng) const
{
    scattered = Ray{record.point, diffuse_direction(record.normal, rng)};
    attenuation = albedo;
    return true;
}

bool CheckerBoard::scatter(const Ray&, const HitRecord& record, Vec3& attenuation, Ray& scattered, Rng& rng) const
{
    const std::int32_t i = floor_to_int32(scale * record.point.x);
    const std::int32_t k = floor_to_int32(scale * record.point.z);
    // Unsigned sum: parity without signed overflow.
    const bool even = ((static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(k)) & 1u) == 0u;
    attenuation = even ? even_colour : odd_colour;
    scattered = Ray{record.point, diffuse_direction(record.normal, rng)};
    return true;
}

bool Metal::scatter(const Ray& ray_in, const HitRecord& record, Vec3& attenuation, Ray& scattered, Rng& rng) const
{
    const Vec3 r = reflect(unit_vector(ray_in.direction), record.normal);
    const Vec3 v = rng.random_unit_vector(); // drawn even for a perfect mirror
    const Vec3 d = unit_vector(r + roughness * v);
    scattered = Ray{record.point, d};
    attenuation = albedo;
    return dot(d, record.normal) > 0.0;
}

bool Dielectric::scatter(const Ray& ray_in, const HitRecord& record, Vec3& attenuation, Ray& scattered, Rng& rng) const
{
    attenuation = Vec3{1.0, 1.0, 1.0};
    const double ratio = record.from_outside ? 1.0 / refractive_index : refractive_index;
    const Vec3 u = unit_vector(ray_in.direction);
    double cos_theta = dot(-u, record.normal);
    if (!(cos_theta < 1.0)) // also NaN
        cos_theta = 1.0;
    const double sin_theta = std::sqrt(1.0 - cos_theta * cos_theta);

    bool reflects = ratio * sin_theta > 1.0; // total internal reflection draws nothing
    if (!reflects) {
        double r0 = (1.0 - ratio) / (1.0 + ratio);
        r0 = r0 * r0;
        // Plain products rather than pow(), which may round differently between C libraries.
        const double q = 1.0 - cos_theta;
        const double reflectance = r0 + (1.0 - r0) * (q * q * q * q * q);
        reflects = reflectance > rng.canonical_double();
    }

    Vec3 d;
    if (reflects) {
        d = u - 2.0 * dot(u, record.normal) * record.normal;
    } else {
        const Vec3 perpendicular = ratio * (u + cos_theta * record.normal);
        const Vec3 parallel = -std::sqrt(std::fabs(1.0 - perpendicular.length_squared())) * record.normal;
        d = perpendicular + parallel;
    }
    scattered = Ray{record.point, d};
    return true;
}

bool Emissive::scatter(const Ray&, const HitRecord&, Vec3&, Ray&, Rng&) const { return false; }

} // namespace tessaron

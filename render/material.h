#pragma once

#include "render/hittable.h"
#include "render/ray.h"
#include "render/rng.h"
#include "render/vec3.h"

namespace tessaron {

// Decides what happens to a path at a hit. The random draws each kind makes
// are part of the renderer's fixed draw order.
class Material {
public:
    virtual ~Material() = default;

    // True: the path goes on along scattered, its light filtered by attenuation.
    virtual bool scatter(const Ray& ray_in, const HitRecord& record, Vec3& attenuation, Ray& scattered,
                         Rng& rng) const = 0;

    virtual Vec3 emission() const { return {}; }
};

class Lambertian final : public Material {
public:
    explicit Lambertian(Vec3 albedo) : albedo(albedo) {}
    bool scatter(const Ray& ray_in, const HitRecord& record, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;

    Vec3 albedo;
};

// Diffuse squares of side 1/scale in the x-z plane.
class CheckerBoard final : public Material {
public:
    CheckerBoard(Vec3 even_colour, Vec3 odd_colour, double scale)
        : even_colour(even_colour), odd_colour(odd_colour), scale(scale)
    {}
    bool scatter(const Ray& ray_in, const HitRecord& record, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;

    Vec3 even_colour;
    Vec3 odd_colour;
    double scale;
};

class Metal final : public Material {
public:
    Metal(Vec3 albedo, double roughness) : albedo(albedo), roughness(roughness < 1.0 ? roughness : 1.0) {}
    bool scatter(const Ray& ray_in, const HitRecord& record, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;

    Vec3 albedo;
    double roughness;
};

class Dielectric final : public Material {
public:
    explicit Dielectric(double refractive_index) : refractive_index(refractive_index) {}
    bool scatter(const Ray& ray_in, const HitRecord& record, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;

    double refractive_index;
};

// A light: absorbs every path and gives off a fixed colour.
class Emissive final : public Material {
public:
    explicit Emissive(Vec3 colour) : colour(colour) {}
    bool scatter(const Ray& ray_in, const HitRecord& record, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;
    Vec3 emission() const override { return colour; }

    Vec3 colour;
};

} // namespace tessaron

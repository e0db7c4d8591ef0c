#!/usr/bin/env bash
# Builds the runner's OCI images from the self-contained runners that
# tools/build-portable.sh made, with podman (or buildah), from nothing but
# the runner: no base image, no registry. Each image holds
# /usr/local/bin/tessaron-cli and its licence; its entry point is the runner,
# its default arguments the standard multi-core run with --json, and
# TESSARON_HISTORY_DIR=/data, so that a volume mounted at /data keeps the
# history (without one the runner records nothing and says so). No VOLUME is
# declared: an anonymous volume would keep results that nobody asked for.
#
#   localhost/tessaron-cli:<version>        x86-64 (amd64)
#   localhost/tessaron-cli:<version>-arm64  64-bit ARM
#
# and, for machines without this one's registry, each saved as
# build-portable/tessaron-cli-<version>-image-<arch>.tar (docker load -i, podman load -i).
#
# Usage: tools/build-image.sh [x86_64] [aarch64]   (default: both)
#        tools/build-image.sh --runner FILE --arch ARCH --tag NAME:TAG
#          an image of the same configuration from another runner file (the
#          container tests use the test-workload runner), not saved.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(Tessaron VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

tool=""
if command -v podman >/dev/null; then
  tool=podman
elif command -v buildah >/dev/null; then
  tool=buildah
else
  echo "build-image.sh: neither podman nor buildah is installed (apt install podman)" >&2
  exit 1
fi

oci_arch() {
  case "$1" in
    x86_64) echo amd64 ;;
    aarch64) echo arm64 ;;
    *) echo "build-image.sh: unknown architecture '$1' (x86_64 or aarch64)" >&2; exit 2 ;;
  esac
}

# build_image RUNNER ARCH NAME:TAG
build_image() {
  local runner=$1 arch=$2 tag=$3
  local root
  root=$(mktemp -d)
  install -D -m 0755 "$runner" "$root/rootfs/usr/local/bin/tessaron-cli"
  install -D -m 0644 packaging/debian/copyright "$root/rootfs/usr/local/share/doc/tessaron/LICENCE"
  local changes=(
    'ENTRYPOINT ["/usr/local/bin/tessaron-cli"]'
    'CMD ["--mode", "multi", "--json"]'
    'ENV TESSARON_HISTORY_DIR=/data'
    'WORKDIR /'
    "LABEL org.opencontainers.image.title=tessaron-cli"
    "LABEL org.opencontainers.image.version=$version"
    "LABEL org.opencontainers.image.description=Processor benchmark that renders one fixed image, without a window"
  )
  if [ "$tool" = podman ]; then
    tar --sort=name --owner=0 --group=0 --numeric-owner -C "$root/rootfs" -cf "$root/rootfs.tar" .
    local args=()
    for change in "${changes[@]}"; do args+=(--change "$change"); done
    podman import --quiet --os linux --arch "$(oci_arch "$arch")" "${args[@]}" \
      --message "tessaron-cli $version" "$root/rootfs.tar" "$tag" >/dev/null
  else
    local container
    container=$(buildah from --arch "$(oci_arch "$arch")" scratch)
    buildah copy "$container" "$root/rootfs" / >/dev/null
    buildah config --os linux --arch "$(oci_arch "$arch")" \
      --entrypoint '["/usr/local/bin/tessaron-cli"]' --cmd '--mode multi --json' \
      --env TESSARON_HISTORY_DIR=/data --workingdir / \
      --label org.opencontainers.image.title=tessaron-cli \
      --label "org.opencontainers.image.version=$version" "$container"
    buildah commit --quiet "$container" "$tag" >/dev/null
    buildah rm "$container" >/dev/null
  fi
  rm -rf "$root"
  echo "$tag: $(oci_arch "$arch"), from $runner"
}

if [ "${1:-}" = --runner ]; then
  [ $# -eq 6 ] && [ "$3" = --arch ] && [ "$5" = --tag ] || {
    echo "usage: tools/build-image.sh --runner FILE --arch ARCH --tag NAME:TAG" >&2; exit 2; }
  build_image "$2" "$4" "$6"
  exit 0
fi

architectures=("$@")
[ ${#architectures[@]} -eq 0 ] && architectures=(x86_64 aarch64)
for arch in "${architectures[@]}"; do
  archive=build-portable/tessaron-cli-$version-linux-$arch.tar.gz
  [ -f "$archive" ] || { echo "build-image.sh: $archive is missing: run tools/build-portable.sh $arch" >&2; exit 1; }
  unpacked=$(mktemp -d)
  tar -C "$unpacked" -xzf "$archive"
  tag=localhost/tessaron-cli:$version
  [ "$arch" = aarch64 ] && tag=$tag-arm64
  build_image "$unpacked/tessaron-cli-$version-linux-$arch/tessaron-cli" "$arch" "$tag"
  rm -rf "$unpacked"
  saved=build-portable/tessaron-cli-$version-image-$arch.tar
  rm -f "$saved"
  if [ "$tool" = podman ]; then
    podman save --quiet --format docker-archive -o "$saved" "$tag"
  else
    buildah push --quiet "$tag" "docker-archive:$saved:$tag"
  fi
  echo "  saved as $saved ($(du -h "$saved" | cut -f1))"
done

#version 330
// One pass: red and blue trade places.
#ifdef VERTEX
in vec2 VertexCoord; in vec2 TexCoord; uniform mat4 MVPMatrix; out vec2 uv;
void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); uv = TexCoord; }
#endif
#ifdef FRAGMENT
in vec2 uv; uniform sampler2D Texture; out vec4 color;
void main() { color = vec4(texture(Texture, uv).bgr, 1.0); }
#endif

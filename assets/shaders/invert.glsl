#version 330
// One pass: every colour of the picture turned to its opposite.
#ifdef VERTEX
in vec2 VertexCoord; in vec2 TexCoord; uniform mat4 MVPMatrix; out vec2 uv;
void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); uv = TexCoord; }
#endif
#ifdef FRAGMENT
in vec2 uv; uniform sampler2D Texture; out vec4 color;
void main() { vec4 c = texture(Texture, uv); color = vec4(vec3(1.0) - c.rgb, 1.0); }
#endif

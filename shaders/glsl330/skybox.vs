#version 330

// The sky cube stands at the camera; its own corner directions look up the cubemap.

in vec3 vertexPosition;

uniform mat4 mvp;

out vec3 fragDirection;

void main()
{
    fragDirection = vertexPosition;
    gl_Position = mvp*vec4(vertexPosition, 1.0);
}

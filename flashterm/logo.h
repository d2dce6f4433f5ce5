// The start-up logo: one image in texture 0, drawn once centred on a black screen.
#pragma once

// The part of the image that is on screen (all of it unless it is larger than the screen) and
// where it goes, in whole pixels.
struct LogoImage {
    int image_width;
    int image_height;
    int texture_width;
    int texture_height;
    int left;
    int bottom;
};

// Loads the image and uploads the part of it the screen shows; false (after a message) when
// the library or the file fails or that part does not fit a texture.
bool load_logo(const char* image_path);
// Clears, draws the logo centred and presents.
void draw_logo();

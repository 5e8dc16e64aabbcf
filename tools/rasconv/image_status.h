// What reading an image file gave: the image, or why there is none.
#ifndef RASCONV_IMAGE_STATUS_H
#define RASCONV_IMAGE_STATUS_H

enum ImageStatus {
  IMAGE_OK,
  IMAGE_CANNOT_OPEN,     // with a system error
  IMAGE_NOT_RECOGNISED,  // none of the formats read
  IMAGE_CORRUPT,         // recognised but unreadable or cut short
  IMAGE_NO_MEMORY,
};

#endif

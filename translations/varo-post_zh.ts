<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>app::PostPicture</name>
    <message>
        <source>Save the post as a picture</source>
        <translation>保存朋友圈图片</translation>
    </message>
    <message>
        <source>PNG picture</source>
        <translation>PNG 图片</translation>
    </message>
    <message>
        <source>Picture not saved</source>
        <translation>图片未保存</translation>
    </message>
    <message>
        <source>The picture could not be saved as %1.

%2</source>
        <translation>无法将图片保存为 %1。

%2</translation>
    </message>
</context>
<context>
    <name>app::RuntimeHandlers</name>
    <message>
        <source>Double-click: copy the post at window size (392 × 708)
Ctrl+S: save the post at phone size (1176 × 2124) as a PNG file
Ctrl+Shift+C: copy the post at phone size (1176 × 2124)</source>
        <translation>双击：复制窗口大小的朋友圈图片（392 × 708）
Ctrl+S：把手机尺寸的图片（1176 × 2124）保存为 PNG 文件
Ctrl+Shift+C：复制手机尺寸的图片（1176 × 2124）</translation>
    </message>
</context>
<context>
    <name>post::OpenDialog</name>
    <message>
        <source>All pictures</source>
        <translation>所有图片</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>所有文件</translation>
    </message>
</context>
<context>
    <name>post::PictureMenu</name>
    <message>
        <source>R&amp;eplace…</source>
        <translation>替换(&amp;E)…</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>粘贴(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Add pictures…</source>
        <translation>添加图片(&amp;A)…</translation>
    </message>
    <message>
        <source>Paste as &amp;new picture</source>
        <translation>粘贴为新图(&amp;N)</translation>
    </message>
    <message>
        <source>Re&amp;move picture</source>
        <translation>删除此图(&amp;D)</translation>
    </message>
    <message>
        <source>M&amp;ove earlier</source>
        <translation>前移(&amp;F)</translation>
    </message>
    <message>
        <source>Move &amp;later</source>
        <translation>后移(&amp;B)</translation>
    </message>
    <message>
        <source>The post holds nine pictures, as many as it can</source>
        <translation>这条动态已有九张图片，不能再添加</translation>
    </message>
    <message>
        <source>The clipboard has not answered yet</source>
        <translation>剪贴板尚未响应</translation>
    </message>
    <message>
        <source>The clipboard did not answer</source>
        <translation>剪贴板没有响应</translation>
    </message>
    <message>
        <source>The clipboard holds no picture</source>
        <translation>剪贴板里没有图片</translation>
    </message>
    <message>
        <source>The clipboard&apos;s picture cannot be read</source>
        <translation>剪贴板里的图片无法读取</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>撤销(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>重做(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Stretch</source>
        <translation>拉伸(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Crop to fill</source>
        <translation>裁剪填满(&amp;C)</translation>
    </message>
    <message>
        <source>Ctrl+drag the picture to choose the part that shows</source>
        <translation>按住 Ctrl 拖动图片，选择显示的部分</translation>
    </message>
    <message>
        <source>&amp;Whole picture</source>
        <translation>完整显示(&amp;W)</translation>
    </message>
</context>
</TS>
